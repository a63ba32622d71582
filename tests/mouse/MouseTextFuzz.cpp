// Fuzz target: mouse-track packets. A leading selector byte picks the packet kind (SRT or
// plain text, ASS, mov_text); whatever parses as an event must format back to a text
// that parses to the same event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "mox/MoxMouseText.h"

using namespace MoxMouseText;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    const char* text = nullptr;
    std::size_t length = 0;
    if (!EventPayload(kind == 2, kind == 1, data + 1, size - 1, &text, &length)) return 0;
    if (text < reinterpret_cast<const char*>(data + 1) || text + length > reinterpret_cast<const char*>(data + size))
        std::abort();  // the text must lie inside the packet
    MoxMouseSample event{};
    if (!ParseEvent(text, length, &event)) return 0;
    const std::string again = FormatEvent(event);
    MoxMouseSample back{};
    if (!ParseEvent(again.data(), again.size(), &back) || std::memcmp(&back, &event, sizeof event) != 0) std::abort();
    return 0;
}
