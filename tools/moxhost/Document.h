// Saved timelines: the document the platform's serializer writes, with media paths kept
// relative to the document's folder, and loaded back only when every class it names is
// one of the four an export builds.
#pragma once
#include <string>
#include "ExportInputs.h"

namespace moxhost {

/// Whether a path names a saved document (by its ".xml" ending).
bool IsDocumentPath(const std::string& path);

/// Writes the timeline to path (replaced atomically); media paths are written relative to
/// the document's folder where they can be. False with the reason.
bool SaveDocument(IMoxTimelineBase* top, const std::string& path, std::string* error);

/// Loads a document written by SaveDocument or by a host: relative media paths are taken
/// from the document's folder. A class other than the plain timeline, the source timeline
/// and the two mouse filters is refused, naming it, before any object is made.
bool LoadDocument(const std::string& path, ExportTimeline* out, std::string* error);

}  // namespace moxhost
