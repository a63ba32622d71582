// Why the last frame of a source timeline could not be read, kept on the timeline for
// the host and the composing levels: Source.kSource_LastReadError (the reader's words,
// "" after a frame that was read) and Source.kSource_LastReadFrame (the render-local
// frame, -1 after a frame that was read).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include "mox/IMoxProperties.h"

namespace moxsource {

/// Which render a failure came from: each clears only a failure of its own, so that the
/// video and audio renders of one clip, driven from two threads, do not wipe each
/// other's reason before a composing level has read it.
enum class MoxReadKind { kNone, kVideo, kAudio };

/// Lock: m_lock guards the fields and the writes; the good-frame path reads one atomic
/// flag and takes no lock while nothing failed.
class CMoxSourceReadStatus {
public:
    /// The slot of the timeline's inner store (read at each write: Init fills it after the
    /// renders are built). Written straight into the store: no hook runs and nothing counts
    /// as a change of the timeline's properties.
    void Bind(IMoxProperties* const* store) { m_ppStore = store; }
    /// A frame of that render could not be read; only the keys whose value changes are written.
    void Failed(MoxReadKind kind, std::int32_t frame, const std::wstring& reason);
    /// A frame of that render was read: the keys go back to "" and -1 when they hold that
    /// render's failure.
    void Read(MoxReadKind kind) {
        if (m_bFailed.load(std::memory_order_acquire)) Clear(kind);
    }

private:
    void Clear(MoxReadKind kind);

    std::mutex m_lock;
    IMoxProperties* const* m_ppStore = nullptr;
    std::atomic<bool> m_bFailed{false};
    MoxReadKind m_owner = MoxReadKind::kNone;
    bool m_bWritten = false;  // the keys exist (they are absent before the first failure)
    std::wstring m_reason;
    std::int32_t m_nFrame = -1;
};

/// One render's side of its failures: the keys of the timeline, and the log line, written
/// once per file (the first failure after a reader was attached) with path and reason.
class CMoxReadReporter {
public:
    CMoxReadReporter(MoxReadKind kind, const wchar_t* what) : m_kind(kind), m_what(what) {}
    void Attach(CMoxSourceReadStatus* status) { m_pStatus = status; }
    /// A new file: its first failure is logged again.
    void NewFile() { m_bLogged = false; }
    /// Frame (render-local) could not be read for reason (empty: a text with the code is
    /// made); path names the file in the log. Returns MOX_E_MEDIA.
    HRESULT Failed(std::int32_t frame, HRESULT code, const std::wstring& reason, const std::wstring& path);
    void Read() {
        if (m_pStatus) m_pStatus->Read(m_kind);
    }

private:
    MoxReadKind m_kind;
    const wchar_t* m_what;
    CMoxSourceReadStatus* m_pStatus = nullptr;
    bool m_bLogged = false;
};

}  // namespace moxsource
