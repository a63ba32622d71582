// The mouse track of a recording as text: each event is one subtitle packet holding seven
// decimal integers, in a track titled "mox-mouse". The writer of a recording and the
// reader share these helpers, so both sides read and write one format. Header-only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "mox/MoxTypes.h"

namespace MoxMouseText {

/// Title (and handler name) of the subtitle track that carries a recording's mouse data.
inline constexpr const char* kTrackTitle = "mox-mouse";

/// "x y state cursor buttons offsetX offsetY" of one event.
inline std::string FormatEvent(const MoxMouseSample& s) {
    char text[128];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d", s.x, s.y, s.state, s.cursor, s.buttons, s.offsetX,
                  s.offsetY);
    return text;
}

/// Parses the seven integers of FormatEvent (text need not end with a zero); false for
/// anything else.
inline bool ParseEvent(const char* text, std::size_t size, MoxMouseSample* out) {
    if (!text || size == 0 || size > 200) return false;
    char buffer[208];
    std::memcpy(buffer, text, size);
    buffer[size] = '\0';
    std::int32_t* fields[] = {&out->x, &out->y, &out->state, &out->cursor, &out->buttons, &out->offsetX, &out->offsetY};
    char* p = buffer;
    for (std::int32_t* field : fields) {
        char* end = nullptr;
        long long v = std::strtoll(p, &end, 10);
        if (end == p || v < INT32_MIN || v > INT32_MAX) return false;
        *field = static_cast<std::int32_t>(v);
        p = end;
    }
    while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
    out->reserved = 0;
    return *p == '\0';
}

/// The bytes of one event's packet: the text itself (SRT, plain text), or for mov_text
/// the text behind its 16-bit big-endian length.
inline std::string EventPacket(bool movText, const MoxMouseSample& s) {
    std::string packet = FormatEvent(s);
    if (movText) packet.insert(0, {static_cast<char>(packet.size() >> 8), static_cast<char>(packet.size() & 255)});
    return packet;
}

/// The event text inside a packet: mov_text packets start with a 16-bit big-endian
/// length, ASS packets carry eight comma-separated fields before the text; SRT and plain
/// text packets are the text itself.
inline bool EventPayload(bool movText, bool ass, const std::uint8_t* data, std::size_t size, const char** text,
                         std::size_t* length) {
    if (!data) return false;
    const char* p = reinterpret_cast<const char*>(data);
    std::size_t n = size;
    if (movText) {
        if (n < 2) return false;
        std::size_t declared = (static_cast<std::size_t>(data[0]) << 8) | data[1];
        if (declared > n - 2) return false;
        p += 2;
        n = declared;
    } else if (ass) {
        for (int commas = 0; commas < 8; ++commas) {
            const void* comma = std::memchr(p, ',', n);
            if (!comma) return false;
            std::size_t skip = static_cast<std::size_t>(static_cast<const char*>(comma) - p) + 1;
            p += skip;
            n -= skip;
        }
    }
    *text = p;
    *length = n;
    return true;
}

}  // namespace MoxMouseText
