// Reading the failed clip's keys of the top timeline.
#include "ReadFailure.h"
#include "mox/MoxKeys.h"

namespace moxhost {

bool FailedClip(IMoxTimelineBase* top, ReadFailure* failure) {
    namespace R = MoxKey::Render;
    CMoxComPtr<IMoxProperties> p = PropsOf(top);
    wchar_t text[4096] = {};
    if (!p || FAILED(p->GetString(R::kRender_FailedClipPath, text, 4096)) || !text[0]) return false;
    failure->path = Narrow(text);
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

}  // namespace moxhost
