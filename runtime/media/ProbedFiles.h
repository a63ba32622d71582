// What a file publishes, probed once per file and shared by every reader of it: the
// description of its streams, their codec parameters, the media and stream information
// sets built from them, and the file's identity when it was probed (path, device and
// inode, size, modification time). A timeline of a thousand clips cut from a few files
// opens a reader per clip; only the first reader of a file probes it.
//
// A reader finds the entry by the file's identity now: a file edited, replaced (another
// inode, whatever its size and times) or cut is another file and is probed again, and
// the entry of what the path held before is marked changed, so that the streams still
// reading it fail from their next read instead of showing what is no longer there.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>
#include "cache/PictureKey.h"
#include "media/FileProbe.h"
#include "media/PictureGeometry.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace moxrt::media {

struct ParamsFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using ParamsPtr = std::unique_ptr<AVCodecParameters, ParamsFree>;

/// One probed file. Read only once made, apart from the changed flag.
struct ProbedFile {
    cache::FileIdentity identity;
    PictureSettings picture;  ///< the reader settings the description was made under
    FileDesc file;
    std::vector<ParamsPtr> params;  ///< per stream
    CMoxComPtr<IMoxProperties> info;
    std::vector<CMoxComPtr<IMoxProperties>> streamInfo;

    /// Marks the file as no longer the one probed (seen by a reader, a stream reopening,
    /// or a stream finding its data cut short).
    void MarkChanged() const { m_changed.store(true, std::memory_order_release); }
    bool Changed() const { return m_changed.load(std::memory_order_acquire); }
    /// Whether the file at the path is still this one now (a stat); marks it changed when not.
    bool StillSame() const;

private:
    mutable std::atomic<bool> m_changed{false};
};

class ProbedFiles {
public:
    /// The process's files. Never destroyed.
    static ProbedFiles& Process();

    /// The entry of the file with this identity probed under these settings, or null.
    /// Entries of the same path with another identity are marked changed.
    std::shared_ptr<const ProbedFile> Find(const cache::FileIdentity& identity, const PictureSettings& picture);
    /// Keeps an entry for the readers after this one.
    void Keep(const std::shared_ptr<const ProbedFile>& file);

    /// Entries kept while no reader holds them (most recently used).
    static constexpr std::size_t kKeptUnused = 64;

private:
    std::mutex m_lock;                                      // a leaf
    std::list<std::weak_ptr<const ProbedFile>> m_files;     // every entry still alive
    std::list<std::shared_ptr<const ProbedFile>> m_recent;  // the last kKeptUnused kept or found
    void TouchLocked(const std::shared_ptr<const ProbedFile>& file);
};

}  // namespace moxrt::media
