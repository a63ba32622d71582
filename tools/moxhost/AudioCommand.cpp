// moxhost audio: the sound the audio render gives, frame after frame, as a WAV file
// (44.1 kHz, stereo, 16-bit), written under a temporary name and renamed into place.
#include <cstring>
#include "Frames.h"
#include "Png.h"

namespace moxhost {
namespace {

// Turns a range of rendered frames into one WAV file. RunAudio checks options, source and plan,
// then lets DriveAudio pass each frame to a callback that appends its bytes to one buffer. The
// header comes last although it is first in the file, because it states the total length. The Put
// helpers write integers byte by byte, low byte first as WAV requires, whatever the host's byte
// order.
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>* out, std::uint16_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutTag(std::vector<std::uint8_t>* out, const char* tag) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(tag[i]));
}

std::vector<std::uint8_t> WavHeader(std::uint32_t dataBytes) {
    std::vector<std::uint8_t> h;
    PutTag(&h, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 give 36, so 1000
    // bytes of sound yield 1036.
    Put32(&h, 36 + dataBytes);
    PutTag(&h, "WAVE");
    PutTag(&h, "fmt ");
    Put32(&h, 16);
    Put16(&h, 1);  // PCM
    Put16(&h, 2);
    Put32(&h, 44100);
    // Bytes per second: 2 channels of 2 bytes make 4 per sample frame, hence 176400.
    Put32(&h, 44100 * 4);
    Put16(&h, 4);
    Put16(&h, 16);
    PutTag(&h, "data");
    Put32(&h, dataBytes);
    return h;
}

}  // namespace

int RunAudio(const Args& args) {
    const char* name = "audio";
    Options options;
    if (!options.Parse(name, {{"out", true}, {"start", true}, {"count", true}}, args, 1, 1)) return kExitUsage;
    if (!options.Has("out")) return UsageError(name, "--out OUT.wav is required");
    Source source;
    std::string error;
    if (!OpenSource(options.Positional()[0], {}, &source, &error)) return Fail(name, error);
    if (!source.hasAudio) return Fail(name, options.Positional()[0] + " has no audio stream");
    FramePlan plan;
    if (const int code = MakePlan(name, options, source.frames, &plan); code != kExitOk) return code;
    std::vector<std::uint8_t> sound;
    const bool ok = DriveAudio(
        AudioRenderOf(source.timeline.Get()).Get(), plan, source.rate,
        [&](std::int32_t, IMoxFrame* target) {
            const std::vector<std::uint8_t> bytes = AudioBytes(target);
            sound.insert(sound.end(), bytes.begin(), bytes.end());
            // Keeps the length, and 36 more, within the header's 32-bit fields. The comma
            // expression sets the message and yields false.
            return sound.size() < 0xFFFFFF00u - 44 || (error = "the sound is too long for a WAV file", false);
        },
        &error);
    if (!ok) return Fail(name, error);
    std::vector<std::uint8_t> file = WavHeader(static_cast<std::uint32_t>(sound.size()));
    file.insert(file.end(), sound.begin(), sound.end());
    return WriteFileAtomically(options.Text("out"), file, &error) ? kExitOk : Fail(name, error);
}

}  // namespace moxhost
