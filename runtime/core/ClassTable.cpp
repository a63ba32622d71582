// The runtime class table as data: one row per platform object.
#include "core/ClassTable.h"
#include <iterator>
#include "mox/MoxGuids.h"

namespace moxrt {
namespace {

// name, class identifier, creation function. Add a row per new runtime class.
const ClassRow kRuntimeClasses[] = {
    {L"MoxPropertyStore", &CLSID_MoxPropertyStore, CreatePropertyStore},
    {L"MoxMediaFactory", &CLSID_MoxMediaFactory, &CreateMediaFactory},
    {L"MoxImageProc", &CLSID_MoxImageProc, &CreateImageProc},
    {L"MoxTransition", &CLSID_MoxTransition, &CreateTransition},
    {L"MoxPostRequest", &CLSID_MoxPostRequest, &CreatePostRequest},
    {L"MoxVideoPostProcess", &CLSID_MoxVideoPostProcess, &CreateVideoPostProcess},
    {L"MoxAudioPostProcess", &CLSID_MoxAudioPostProcess, &CreateAudioPostProcess},
    {L"MoxPrepareExecutor", &CLSID_MoxPrepareExecutor, &CreatePrepareExecutor},
    {L"MoxMediaReader", &CLSID_MoxMediaReader, &CreateMediaReader},
    {L"MoxFileUtil", &CLSID_MoxFileUtil, &CreateFileUtil},
    {L"MoxXmlDocument", &CLSID_MoxXmlDocument, &CreateXmlDocument},
    {L"MoxTimelineSerializer", &CLSID_MoxTimelineSerializer, &CreateTimelineSerializer},
    {L"MoxMouseEffect", &CLSID_MoxMouseEffect, &CreateMouseEffect, true},
    {L"MoxPreview", &CLSID_MoxPreview, &CreatePreview},
};

}  // namespace

// Compares identifiers by value, row by row, so if two rows shared a class identifier the earlier
// one would win. The row returned lies in the constant table: it stays valid while the module is
// loaded, and the caller must not free it. Nothing is created here; the caller runs the row's
// `create` and looks at `replaceable` itself.
const ClassRow* FindRuntimeClass(REFCLSID clsid) {
    for (const ClassRow& row : kRuntimeClasses)
        if (row.clsid && IsEqualCLSID(*row.clsid, clsid)) return &row;
    // Null means only that the table has no such class, not that creating one failed.
    return nullptr;
}

}  // namespace moxrt
