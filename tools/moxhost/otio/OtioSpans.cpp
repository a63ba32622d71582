// Durations by kind of item.
#include "OtioSpans.h"
#include <algorithm>
#include "OtioRates.h"

namespace moxhost::otio {

// Recurses through TrimmedSpan, which comes back here only for children without a source_range, so
// a trimmed child ends the descent.
double NaturalSeconds(const Item& item, const MediaTable& media) {
    double total = 0;
    switch (item.kind) {
        case ItemKind::Clip: {
            if (item.available) return item.available->duration.Seconds();
            const ClipMedia* file = media.Find(&item);
            // Frames count at the file's own rate: 100 frames at 25 fps give 4 s. A clip with no
            // entry in the table lasts 0.
            return file ? static_cast<double>(file->facts.frames) / RateValue(file->facts.rate) : 0;
        }
        case ItemKind::Track:
            // Children of 4 s and 2 s with a transition between them total 6 s.
            for (const Item& child : item.children)
                if (child.kind != ItemKind::Transition) total += TrimmedSpan(child, media).duration;
            return total;
        case ItemKind::Stack:
            for (const Item& child : item.children)
                if (child.kind != ItemKind::Transition) total = std::max(total, TrimmedSpan(child, media).duration);
            return total;
        default: return 0;
    }
}

Span TrimmedSpan(const Item& item, const MediaTable& media) {
    if (item.sourceRange) return {item.sourceRange->StartSeconds(), item.sourceRange->duration.Seconds()};
    // Handled apart because NaturalSeconds gives only a length, and the available range's start
    // may not be 0.
    if (item.kind == ItemKind::Clip && item.available)
        return {item.available->StartSeconds(), item.available->duration.Seconds()};
    return {0, NaturalSeconds(item, media)};
}

}  // namespace moxhost::otio
