// The runtime class table as data: one row per platform object.
#include "core/ClassTable.h"
#include <iterator>
#include "mox/MoxGuids.h"

namespace moxrt {
namespace {

// name, class identifier, creation function. Add a row per new runtime class.
const ClassRow kRuntimeClasses[] = {
    {L"MoxMediaReader", &CLSID_MoxMediaReader, &CreateMediaReader},
    {L"MoxFileUtil", &CLSID_MoxFileUtil, &CreateFileUtil},
};

}  // namespace

const ClassRow* FindRuntimeClass(REFCLSID clsid) {
    for (const ClassRow& row : kRuntimeClasses)
        if (row.clsid && IsEqualCLSID(*row.clsid, clsid)) return &row;
    return nullptr;
}

}  // namespace moxrt
