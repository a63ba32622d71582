// The runtime class table as data: one row per platform object.
#include "core/ClassTable.h"
#include <iterator>
#include "mox/MoxGuids.h"

namespace moxrt {
namespace {

// name, class identifier, creation function. Add a row per new runtime class.
const ClassRow kRuntimeClasses[] = {
    {L"", nullptr, nullptr},  // sentinel: keeps the array non-empty while families land
    {L"MoxXmlDocument", &CLSID_MoxXmlDocument, &CreateXmlDocument},
    {L"MoxTimelineSerializer", &CLSID_MoxTimelineSerializer, &CreateTimelineSerializer},
};

}  // namespace

const ClassRow* FindRuntimeClass(REFCLSID clsid) {
    for (const ClassRow& row : kRuntimeClasses)
        if (row.clsid && IsEqualCLSID(*row.clsid, clsid)) return &row;
    return nullptr;
}

}  // namespace moxrt
