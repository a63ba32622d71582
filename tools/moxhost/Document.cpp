// Documents through the platform's XML document and serializer; moxhost reads the text
// first (pugixml, as the platform does) to check the classes and to place media paths.
#include "Document.h"
#include <pugixml.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>
#include "Component.h"
#include "DocumentRates.h"
#include "Modules.h"
#include "compat/path.h"
#include "mox/IMoxDocument.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace moxhost {
namespace {

namespace R = MoxKey::Render;
namespace fs = std::filesystem;

const char kPathKey[] = "Base.kStrFileFullPath";
const char kClassKey[] = "Base.kCLSID";

// Prints upper-case hex in braces, the same form Upper gives a document's text, so that Allowed
// can compare plain strings. The text has 38 characters and its terminator, which fit the 40-byte
// buffer.
std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string Upper(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The classes a document may make moxhost create.
bool Allowed(const std::string& clsid) {
    // Built once, on the first call. A document may write its identifiers in either letter case,
    // but the braces and hyphens must be there for a match.
    static const std::string allowed[] = {GuidText(CLSID_MoxTimeline), GuidText(CLSID_MoxSourceTimeline),
                                          GuidText(CLSID_MoxCursorHighlight), GuidText(CLSID_MoxClickAnimation)};
    const std::string text = Upper(clsid);
    return std::find(std::begin(allowed), std::end(allowed), text) != std::end(allowed);
}

struct Tools {
    CMoxComPtr<IMoxXmlDocument> document;
    CMoxComPtr<IMoxTimelineSerializer> serializer;
    // The chain stops at the first failure, so no serializer is asked for without a document. Both
    // pointers are checked as well as the result codes, and callers use them only after true.
    bool Make() {
        IMoxMediaFactory* factory = MediaFactory();
        return factory && SUCCEEDED(factory->CreateXmlDocument(document.Out())) && document &&
               SUCCEEDED(factory->CreateSerializer(serializer.Out())) && serializer;
    }
};

fs::path Folder(const std::string& document) {
    std::error_code ignored;
    // Made absolute first so that a bare file name still has a parent: "cut.xml" with /work as the
    // current directory gives /work.
    return fs::absolute(compat::PathFromUtf8(document), ignored).parent_path();
}

// Every media path of the tree, rewritten by `change` (text-form values only: a path that
// needs the base64 form is left as it stands).
template <class F>
void ForEachPath(pugi::xml_node root, F change) {
    // The leading // searches the whole document, whichever node is passed in. The hits are
    // collected before the loop, and only attribute values change inside it.
    for (pugi::xpath_node hit : root.select_nodes("//property")) {
        pugi::xml_node node = hit.node();
        if (std::string(node.attribute("key").value()) != kPathKey) continue;
        pugi::xml_attribute text = node.attribute("text");
        if (text) text.set_value(change(std::string(text.value())).c_str());
    }
}

// The first class outside the four, or "" when there is none.
std::string ForeignClass(pugi::xml_node root) {
    for (pugi::xpath_node hit : root.select_nodes("//timeline"))
        if (!Allowed(hit.node().attribute("clsid").value())) return hit.node().attribute("clsid").value();
    for (pugi::xpath_node hit : root.select_nodes("//property")) {
        pugi::xml_node node = hit.node();
        if (std::string(node.attribute("key").value()) != kClassKey) continue;
        // A class property without text cannot be compared with the list, so it is refused as
        // well, under a placeholder that gives the error message something to show.
        const std::string text = node.attribute("text").value();
        if (!Allowed(text)) return text.empty() ? "(base64 text)" : text;
    }
    return {};
}

std::string Text(pugi::xml_document& xml) {
    std::ostringstream out;
    xml.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// The serializer creates the classes by identifier itself, through the platform alone. The
// module search path is offered only when the platform cannot find them otherwise (no
// registration): looking a class up there scans the modules' folder at every object.
void ReachClasses() {
    for (const GUID& clsid :
         {CLSID_MoxTimeline, CLSID_MoxSourceTimeline, CLSID_MoxCursorHighlight, CLSID_MoxClickAnimation}) {
        CMoxComPtr<IUnknown> probe;
        // One class that cannot be made is enough to expose the modules, and the loop ends there.
        // Each probe object is released before the next class is tried.
        if (FAILED(MoxCommon::GetInterface(clsid, nullptr, 0, IID_IUnknown, probe.OutVoid())) || !probe)
            return ExposeDefaultModules();
    }
}

// Reads the saved properties, not the loaded objects. The first source marked "1" at any depth
// settles it.
bool HasSound(pugi::xml_node root) {
    for (pugi::xpath_node hit : root.select_nodes("//property[@key='Source.kSource_HasAudioStream']"))
        if (std::string(hit.node().attribute("text").value()) == "1") return true;
    return false;
}

}  // namespace

bool IsDocumentPath(const std::string& path) { return EndsWithNoCase(path, ".xml"); }

bool SaveDocument(IMoxTimelineBase* top, const std::string& path, std::string* error) {
    Tools tools;
    if (!tools.Make()) return *error = "cannot create the platform's document and serializer", false;
    std::wstring text;
    // The platform's document is only a carrier here: its text goes to pugixml for the path
    // changes and comes back through LoadXml before SaveFile writes it.
    if (FAILED(tools.serializer->Write(top, tools.document.Get())) || FAILED(tools.document->GetXml(&text)))
        return *error = "cannot write the timeline as a document", false;
    pugi::xml_document xml;
    const std::string utf8 = Narrow(text);
    if (!xml.load_buffer(utf8.data(), utf8.size())) return *error = "the serializer wrote no readable document", false;
    const fs::path folder = Folder(path);
    ForEachPath(xml.document_element(), [&](const std::string& media) {
        std::error_code ignored;
        // Normalised first because lexically_relative compares path elements as text, without
        // looking at the disk. With the document in /work, /work/media/a.mp4 becomes media/a.mp4
        // and /clips/a.mp4 becomes ../clips/a.mp4. A media path that is already relative is
        // resolved against the current directory, not the document's folder.
        const fs::path absolute = fs::absolute(compat::PathFromUtf8(media), ignored).lexically_normal();
        const fs::path relative = absolute.lexically_relative(folder);
        // Another drive (Windows) has no relative form: the path stays absolute.
        return compat::Utf8FromPath(relative.empty() ? absolute : relative);
    });
    if (FAILED(tools.document->LoadXml(Wide(Text(xml)).c_str())) ||
        FAILED(tools.document->SaveFile(Wide(path).c_str())))
        return *error = "cannot write " + path, false;
    return true;
}

bool LoadDocument(const std::string& path, ExportTimeline* out, std::string* error) {
    Tools tools;
    if (!tools.Make()) return *error = "cannot create the platform's document and serializer", false;
    std::wstring text;
    if (FAILED(tools.document->LoadFile(Wide(path).c_str())) || FAILED(tools.document->GetXml(&text)))
        return *error = "cannot read " + path + ": not a readable document", false;
    pugi::xml_document xml;
    const std::string utf8 = Narrow(text);
    if (!xml.load_buffer(utf8.data(), utf8.size())) return *error = "cannot read " + path, false;
    // Must stay ahead of the serializer's Read, which creates whatever classes the text names.
    const std::string foreign = ForeignClass(xml.document_element());
    if (!foreign.empty())
        return *error = path + " names class " + foreign +
                        ", which moxhost does not load (only the plain timeline, the source timeline and the two "
                        "mouse filters)",
               false;
    const fs::path folder = Folder(path);
    // The reverse of the change made on saving: in /work/cut.xml, ../clips/a.mp4 becomes
    // /clips/a.mp4. Absolute paths stay as they are, and so does an empty one, which would
    // otherwise turn into the folder itself.
    ForEachPath(xml.document_element(), [&](const std::string& media) {
        const fs::path named = compat::PathFromUtf8(media);
        return named.is_relative() && !media.empty() ? compat::Utf8FromPath((folder / named).lexically_normal())
                                                     : media;
    });
    // Has to come before Read, which fails if the platform cannot find the classes by then.
    ReachClasses();
    CMoxComPtr<IUnknown> made;
    // Built from the rewritten text and not from the file as first read, so the sources get full
    // paths whatever the current directory is.
    if (FAILED(tools.document->LoadXml(Wide(Text(xml)).c_str())) ||
        FAILED(tools.serializer->Read(made.Out(), tools.document.Get())) || !made)
        return *error = "cannot build the timeline of " + path + " (set MOX_LOG_LEVEL=80 for the reason)", false;
    made->QueryInterface(IID_IMoxTimelineBase, out->top.OutVoid());
    CMoxComPtr<IMoxProperties> p = PropsOf(out->top.Get());
    if (!out->top || !p) return *error = path + " holds no timeline", false;
    // Done before the length is read below, because it can change the clips' lengths and sets the
    // top's range again.
    RestoreClipRates(xml.document_element().child("timeline"), out->top.Get());
    MoxSize size{0, 0};
    std::int32_t frames = 0;
    p->GetSize(R::kRender_Size, &size);
    p->GetRational(R::kRender_Framerate, &out->fps);
    p->GetInt(R::kRender_TotalFrameCount, &frames);
    // The range says how long the timeline plays (a saved export ends with its last gap).
    MoxRange range{0, -1};
    // A range of 0 to 249 gives 250 frames. The initial end of -1 fails the test, so an unread
    // range leaves the total frame count in use. An end of INT32_MAX is excluded too, since adding
    // one would overflow.
    if (SUCCEEDED(p->GetRange(R::kRender_RangFrameNumber, &range)) && range.start == 0 && range.end >= 0 &&
        range.end < INT32_MAX)
        frames = range.end + 1;
    // The rate's two parts are tested before MoxFps is called, so the division never sees a zero
    // or negative denominator.
    if (size.cx < 2 || size.cy < 2 || size.cx > 8192 || size.cy > 8192 || out->fps.num <= 0 || out->fps.den <= 0 ||
        MoxFps(out->fps) > 1000)
        return *error = path + ": the timeline's size or rate cannot be encoded", false;
    // Clearing the lowest bit rounds down to an even number: 1921 becomes 1920. The minimum of 2
    // checked above keeps the result from reaching 0.
    out->width = size.cx & ~1;
    out->height = size.cy & ~1;
    out->frames = frames;
    out->audio = HasSound(xml.document_element());
    // By this point out is already filled in, even when false is returned for a timeline without
    // frames.
    return frames > 0 || (*error = path + ": the timeline has no frame", false);
}

}  // namespace moxhost
