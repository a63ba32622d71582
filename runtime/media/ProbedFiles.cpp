// The process's probed files: weak entries for every file a reader holds, and a few
// strong ones so that a file opened again soon is not probed again.
#include "media/ProbedFiles.h"
#include <algorithm>

namespace moxrt::media {

bool ProbedFile::StillSame() const {
    // Without a path there is nothing to compare, so the entry counts as unchanged.
    if (identity.path.empty()) return true;
    if (identity.Now() == identity) return true;
    MarkChanged();
    return false;
}

ProbedFiles& ProbedFiles::Process() {
    static auto* files = new ProbedFiles;
    return *files;
}

// The caller holds m_lock.
void ProbedFiles::TouchLocked(const std::shared_ptr<const ProbedFile>& file) {
    // Taking out an earlier occurrence first gives a file one slot, however often it is found.
    m_recent.remove(file);
    m_recent.push_front(file);
    // A 65th entry pushes out the least recently used; it then lives only while a reader holds it.
    if (m_recent.size() > kKeptUnused) m_recent.pop_back();
}

std::shared_ptr<const ProbedFile> ProbedFiles::Find(const cache::FileIdentity& identity,
                                                    const PictureSettings& picture) {
    std::shared_ptr<const ProbedFile> found;
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_files.begin(); it != m_files.end();) {
        std::shared_ptr<const ProbedFile> file = it->lock();
        if (!file) {
            it = m_files.erase(it);
            continue;
        }
        // Stepping on here lets the continues below skip an entry without looping forever.
        ++it;
        if (file->identity.path != identity.path) continue;
        if (file->identity != identity) {
            file->MarkChanged();
            continue;
        }
        // The changed flag is never cleared, so a marked entry stays unusable even if its identity
        // matches again.
        if (!file->Changed() && file->picture.autoRotate == picture.autoRotate &&
            file->picture.deinterlace == picture.deinterlace)
            found = file;
    }
    if (found) TouchLocked(found);
    return found;
}

void ProbedFiles::Keep(const std::shared_ptr<const ProbedFile>& file) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Duplicates are possible when two readers both miss; Find returns the later one.
    m_files.push_back(file);
    TouchLocked(file);
}

}  // namespace moxrt::media
