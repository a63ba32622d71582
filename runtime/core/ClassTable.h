// The runtime's own class table: the platform objects MoxCommon::GetInterface creates
// without the registry. Each object family declares its creation function here and
// adds one row to ClassTable.cpp.
#pragma once
#include "compat/windows.h"

namespace moxrt {

/// Creates a new object and queries iid into out (one reference), or fails with out null.
using CreateFunction = HRESULT (*)(REFIID iid, void** out);

struct ClassRow {
    const wchar_t* name = nullptr;
    const CLSID* clsid = nullptr;
    CreateFunction create = nullptr;
    /// A registered in-process server for the same class is used instead (a host may
    /// supply its own object of this class); the runtime's own is the fallback.
    bool replaceable = false;
};

/// The row of a class identifier, or null.
const ClassRow* FindRuntimeClass(REFCLSID clsid);

// Creation functions, one per runtime class (defined by the object's own family).
HRESULT CreateMediaFactory(REFIID iid, void** out);        // factory/
HRESULT CreateImageProc(REFIID iid, void** out);           // pixel/
HRESULT CreateTransition(REFIID iid, void** out);          // transition/
HRESULT CreatePostRequest(REFIID iid, void** out);         // post/
HRESULT CreateVideoPostProcess(REFIID iid, void** out);    // post/
HRESULT CreateAudioPostProcess(REFIID iid, void** out);    // post/
HRESULT CreatePrepareExecutor(REFIID iid, void** out);     // executor/
HRESULT CreateMediaReader(REFIID iid, void** out);         // media/
HRESULT CreateFileUtil(REFIID iid, void** out);            // media/
HRESULT CreateXmlDocument(REFIID iid, void** out);         // xml/
HRESULT CreateTimelineSerializer(REFIID iid, void** out);  // xml/
HRESULT CreateMouseEffect(REFIID iid, void** out);         // mouse/
HRESULT CreatePreview(REFIID iid, void** out);             // preview/

/// store/: the property store (CLSID_MoxPropertyStore), also behind MoxCommon::CreateProperties.
HRESULT CreatePropertyStore(REFIID iid, void** out);

}  // namespace moxrt
