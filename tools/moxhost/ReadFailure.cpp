// Reading the failed clip's keys of the top timeline, and what a frame that named one means.
#include "ReadFailure.h"
#include "mox/MoxKeys.h"

namespace moxhost {

// Turns the failed clip named in the top timeline's properties into either an error or a tally.
// CheckFrame asks FailedClip about each frame; without an OfflineClips the answer becomes
// FailureText, otherwise Add tallies it for Report. Missing properties, a failed read and an empty
// path all count as no failure.
bool FailedClip(IMoxTimelineBase* top, ReadFailure* failure) {
    namespace R = MoxKey::Render;
    CMoxComPtr<IMoxProperties> p = PropsOf(top);
    wchar_t text[4096] = {};
    if (!p || FAILED(p->GetString(R::kRender_FailedClipPath, text, 4096)) || !text[0]) return false;
    failure->path = Narrow(text);
    // Clears the path out of the shared buffer before the reason is read.
    text[0] = 0;
    failure->reason = SUCCEEDED(p->GetString(R::kRender_FailedClipReason, text, 4096)) ? Narrow(text) : "";
    if (failure->reason.empty()) failure->reason = "unknown reason";
    failure->frame = -1;
    p->GetInt(R::kRender_FailedClipFrame, &failure->frame);
    return true;
}

std::string FailureText(const ReadFailure& failure, std::int32_t outputFrame) {
    return "cannot read " + failure.path + " at output frame " + std::to_string(outputFrame) + " (clip frame " +
           std::to_string(failure.frame) + "): " + failure.reason;
}

// Failures of one path at output frames 10, 11 and 15 make one entry: first 10, frames 3, with the
// first failure's reason.
void OfflineClips::Add(const ReadFailure& failure, std::int32_t frame) {
    for (Entry& e : m_entries)
        if (e.path == failure.path) return static_cast<void>(++e.frames);
    m_entries.push_back(Entry{failure.path, failure.reason, frame, 1});
}

void OfflineClips::Report(Notes* notes) const {
    for (const Entry& e : m_entries)
        notes->AddLine("offline, rendered as its level's fill: " + e.path + " (" + std::to_string(e.frames) +
                       " frames from output frame " + std::to_string(e.first) + "): " + e.reason);
}

bool CheckFrame(IMoxTimelineBase* top, HRESULT rendered, std::int32_t frame, OfflineClips* offline,
                std::string* error) {
    ReadFailure failure;
    // Asked before `rendered` is looked at, so an offline clip's frame is kept even when the
    // render returned a failure.
    if (FailedClip(top, &failure)) {
        if (!offline) return *error = FailureText(failure, frame), false;
        offline->Add(failure, frame);
        return true;
    }
    if (FAILED(rendered)) return *error = "cannot render frame " + std::to_string(frame), false;
    return true;
}

}  // namespace moxhost
