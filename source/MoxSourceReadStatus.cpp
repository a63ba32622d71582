// The read-failure keys of a source timeline and the one log line per file of a render.
#include "MoxSourceReadStatus.h"
#include <cwchar>
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

namespace moxsource {

// The latest failing render becomes the owner, even if the other one failed before it. With no
// store yet, only the flag and the owner are kept, so the first failure with a store writes both
// keys.
void CMoxSourceReadStatus::Failed(MoxReadKind kind, std::int32_t frame, const std::wstring& reason) {
    std::lock_guard<std::mutex> hold(m_lock);
    IMoxProperties* store = m_ppStore ? *m_ppStore : nullptr;
    m_owner = kind;
    m_bFailed.store(true, std::memory_order_release);
    if (!store) return;
    // The same reason at frames 10 and 11 writes the text once and the frame number twice.
    if (!m_bWritten || reason != m_reason) store->SetString(MoxKey::Source::kSource_LastReadError, reason.c_str());
    if (!m_bWritten || frame != m_nFrame) store->SetInt(MoxKey::Source::kSource_LastReadFrame, frame);
    m_reason = reason;
    m_nFrame = frame;
    m_bWritten = true;
}

void CMoxSourceReadStatus::Clear(MoxReadKind kind) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Checked under the lock, since the owner may have changed after Read saw the flag.
    if (m_owner != kind) return;
    m_owner = MoxReadKind::kNone;
    m_bFailed.store(false, std::memory_order_release);
    IMoxProperties* store = m_ppStore ? *m_ppStore : nullptr;
    if (!store || !m_bWritten) return;
    store->SetString(MoxKey::Source::kSource_LastReadError, L"");
    store->SetInt(MoxKey::Source::kSource_LastReadFrame, -1);
    // The cached values follow the keys, and m_bWritten stays true, so the next failure is
    // compared with "" and -1.
    m_reason.clear();
    m_nFrame = -1;
}

HRESULT CMoxReadReporter::Failed(std::int32_t frame, HRESULT code, const std::wstring& reason,
                                 const std::wstring& path) {
    std::wstring text = reason;
    if (text.empty()) {
        wchar_t made[64];
        std::swprintf(made, 64, L"cannot read the %ls (0x%08X)", m_what, static_cast<unsigned>(code));
        text = made;
    }
    if (m_pStatus) m_pStatus->Failed(m_kind, frame, text);
    // The keys are updated at each failure, while the log waits for NewFile.
    if (!m_bLogged) {
        m_bLogged = true;
        MOX_LOG(MoxLogLevel::kError, L"cannot read %ls of %ls at frame %d: %ls", m_what, path.c_str(), frame,
                text.c_str());
    }
    return MOX_E_MEDIA;
}

}  // namespace moxsource
