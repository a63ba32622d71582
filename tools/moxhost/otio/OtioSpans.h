// How long items last and which part of their own time they show, in seconds: what a
// track lays out one after another and a stack one above another.
#pragma once
#include "OtioMedia.h"
#include "OtioModel.h"

namespace moxhost::otio {

/// A stretch of an item's own time, in seconds.
struct Span {
    double start = 0;
    double duration = 0;
};

/// All of an item's own time: a clip's available range (else its file's length), a
/// track's items end to end, a stack's longest child. Gaps and transitions: nothing.
double NaturalSeconds(const Item& item, const MediaTable& media);
/// What the item shows of its own time: its source_range, else (clips) the available
/// range, else all of it from 0.
Span TrimmedSpan(const Item& item, const MediaTable& media);

}  // namespace moxhost::otio
