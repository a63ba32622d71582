// The vtable positions of the property interfaces, the value classes, the object base,
// the class factory, the logger and the platform media objects: callers in other
// modules reach them by position.
// A virtual destructor takes two entries here, so everything after it sits one later.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <utility>
#include "CUnknown.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxLogger.h"
#include "values/MoxValue.h"

namespace {

/// The vtable slot of a virtual member function (Itanium: 1 + byte offset).
template <class Member>
long SlotOf(Member member) {
    // In the Itanium layout a pointer to a member function is two words: the first describes the
    // function, the second is the adjustment to the object pointer. Only the first is used, so the
    // slot is counted in the table of the class that declares the function.
    std::uintptr_t words[2];
    // A compiler with another layout stops here at build time rather than giving meaningless slots
    // at run time.
    static_assert(sizeof(member) == sizeof(words), "Itanium member-function pointer");
    // The bytes are copied because the language has no cast from a member pointer to an integer.
    std::memcpy(words, &member, sizeof(words));
    // With 8-byte pointers the function in slot 3 is stored as 1 + 3 * 8 = 25, and (25 - 1) / 8
    // gives 3 again. This holds for virtual functions only: for any other the word is a code
    // address, and the quotient is no slot at all.
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

using SlotRow = std::pair<long, long>;  // (where it is, where it belongs)

// Each pair gives the measured slot first and the required one second. EXPECT is used rather than
// ASSERT so that one misplaced function does not keep the later pairs from being checked.
void ExpectSlots(std::initializer_list<SlotRow> rows) {
    int row = 0;
    for (const SlotRow& r : rows) EXPECT_EQ(r.first, r.second) << "row " << row++;
}

// The bag's own operations fill slots 3 to 46 without a gap, after the three of IUnknown. A
// function inserted or moved inside that run shifts those behind it, and callers that go by
// position would then reach the wrong one. The order is not always setter then getter: SetArray16
// and SetArray8 are at 38 and 39, but their getters come at 42 and 43, after CopyAllTo and
// RemoveValue. The cast on QueryInterface selects the virtual two-argument form, as IUnknown
// headers may also declare a template overload.
TEST(ContractSlots, PropertyBagOperationsSitAtTheirSlots) {
    using P = IMoxProperties;
    // clang-format off
    ExpectSlots({
        {SlotOf(static_cast<HRESULT (IUnknown::*)(REFIID, void**)>(&P::QueryInterface)), 0}, {SlotOf(&P::Release), 2},       {SlotOf(&P::SetValue), 3},
        {SlotOf(&P::GetValue), 4},       {SlotOf(&P::DeleteValue), 5},   {SlotOf(&P::GetCount), 6},
        {SlotOf(&P::SetInt), 7},         {SlotOf(&P::GetInt), 8},        {SlotOf(&P::SetInt64), 9},
        {SlotOf(&P::GetInt64), 10},      {SlotOf(&P::SetString), 11},    {SlotOf(&P::GetString), 12},
        {SlotOf(&P::SetDouble), 13},     {SlotOf(&P::GetDouble), 14},    {SlotOf(&P::SetRect), 15},
        {SlotOf(&P::GetRect), 16},       {SlotOf(&P::SetRectF), 17},     {SlotOf(&P::GetRectF), 18},
        {SlotOf(&P::SetPoint), 19},      {SlotOf(&P::GetPoint), 20},     {SlotOf(&P::SetRange), 21},
        {SlotOf(&P::GetRange), 22},      {SlotOf(&P::SetPointF), 23},    {SlotOf(&P::GetPointF), 24},
        {SlotOf(&P::SetSize), 25},       {SlotOf(&P::GetSize), 26},      {SlotOf(&P::SetSizeF), 27},
        {SlotOf(&P::GetSizeF), 28},      {SlotOf(&P::SetBlob), 29},      {SlotOf(&P::GetBlob), 30},
        {SlotOf(&P::SetInterface), 31},  {SlotOf(&P::GetInterface), 32}, {SlotOf(&P::SetGuid), 33},
        {SlotOf(&P::GetGuid), 34},       {SlotOf(&P::SetRational), 35},  {SlotOf(&P::GetRational), 36},
        {SlotOf(&P::CopyValueTo), 37},   {SlotOf(&P::SetArray16), 38},   {SlotOf(&P::SetArray8), 39},
        {SlotOf(&P::CopyAllTo), 40},     {SlotOf(&P::RemoveValue), 41},  {SlotOf(&P::GetArray16), 42},
        {SlotOf(&P::GetArray8), 43},     {SlotOf(&P::GetAt), 44},        {SlotOf(&P::SetColorF), 45},
        {SlotOf(&P::GetColorF), 46},
    });
    // clang-format on
}

// The virtual destructor lies in the middle of this table, so its place counts as much as that of
// the functions. With its two entries at 10 and 11, AddHandler lands on 12 and the six hooks on 13
// to 18, in before and after pairs for set, get and delete. Moving the destructor to the end would
// pull all seven forward by two.
TEST(ContractSlots, ServiceOperationsSitAtTheirSlots) {
    using S = IMoxService;
    // clang-format off
    ExpectSlots({
        {SlotOf(&S::Init), 3},          {SlotOf(&S::RegisterHandlers), 4}, {SlotOf(&S::GetProperties), 5},
        {SlotOf(&S::SetProperties), 6}, {SlotOf(&S::SetParent), 7},        {SlotOf(&S::GetParent), 8},
        {SlotOf(&S::GetChangeCount), 9},
        // the destructor: 10 and 11
        {SlotOf(&S::AddHandler), 12},   {SlotOf(&S::OnBeforeSet), 13},     {SlotOf(&S::OnAfterSet), 14},
        {SlotOf(&S::OnBeforeGet), 15},  {SlotOf(&S::OnAfterGet), 16},      {SlotOf(&S::OnBeforeDelete), 17},
        {SlotOf(&S::OnAfterDelete), 18},
    });
    // clang-format on
}

// Both classes have slots 0 and 1 taken before the first function listed, so the count starts at
// 2. The cast names the one operator= of CMoxValue that takes another CMoxValue. CMoxPtr needs no
// cast as long as it has a single operator=; a second overload would make that line ambiguous and
// stop the build.
TEST(ContractSlots, ValueClassesKeepTheirSmallTables) {
    using Assign = CMoxValue& (CMoxValue::*)(const CMoxValue&);
    using Ptr = CMoxPtr<IUnknown>;
    // clang-format off
    ExpectSlots({
        {SlotOf(static_cast<Assign>(&CMoxValue::operator=)), 2},  // after the destructor
        {SlotOf(&Ptr::GetInterface), 2},
        {SlotOf(&Ptr::Get), 3},
        {SlotOf(&Ptr::operator=), 4},
    });
    // clang-format on
}

// INonDelegatingUnknown must match IUnknown in its first three slots, because an object hands it
// out as a plain IUnknown pointer and callers then use slots 0 to 2. The class factory follows the
// COM order, with its two functions right after those of IUnknown. For the logger only slots 6 and
// 7 are pinned here.
TEST(ContractSlots, ObjectBaseFactoryAndLoggerSitAtTheirSlots) {
    using N = scombase::INonDelegatingUnknown;
    // clang-format off
    ExpectSlots({
        {SlotOf(&N::NonDelegatingQueryInterface), 0}, {SlotOf(&N::NonDelegatingAddRef), 1},
        {SlotOf(&N::NonDelegatingRelease), 2},        {SlotOf(&IClassFactory::CreateInstance), 3},
        {SlotOf(&IClassFactory::LockServer), 4},      {SlotOf(&IMoxLogger::IsEnabled), 6},
        {SlotOf(&IMoxLogger::Log), 7},
    });
    // clang-format on
}

// Every slot the component calls on the media factory, frames, images, frame data,
// the media reader and the mouse-effect object.
TEST(ContractSlots, PlatformMediaObjectsSitAtTheSlotsTheComponentCalls) {
    // clang-format off
    ExpectSlots({
        {SlotOf(&IMoxMediaFactory::Prepare), 3},          {SlotOf(&IMoxMediaFactory::CreateXmlDocument), 4},
        {SlotOf(&IMoxMediaFactory::CreateSerializer), 5}, {SlotOf(&IMoxMediaFactory::CreateVideoFrame), 7},
        {SlotOf(&IMoxMediaFactory::CreateAudioFrame), 8}, {SlotOf(&IMoxFrame::SetTime), 3},
        {SlotOf(&IMoxFrame::GetTime), 4},                 {SlotOf(&IMoxFrame::GetByteCount), 8},
        {SlotOf(&IMoxFrame::GetData), 9},                 {SlotOf(&IMoxFrame::Clear), 10},
        {SlotOf(&IMoxFrame::GetImage), 12},               {SlotOf(&IMoxImage::Fill), 4},
        {SlotOf(&IMoxImage::GetWidth), 5},                {SlotOf(&IMoxImage::GetHeight), 6},
        {SlotOf(&IMoxImage::GetBlendFlag), 16},           {SlotOf(&IMoxFrameData::SetSourceFrameNumber), 6},
        {SlotOf(&IMoxFrameData::SetFrameNumber), 7},      {SlotOf(&IMoxFrameData::CopyIn), 11},
        {SlotOf(&IMoxFrameData::SetValidBytes), 12},      {SlotOf(&IMoxFrameData::GetBufferSize), 13},
        {SlotOf(&IMoxFrameData::SetAlphaFlag), 14},       {SlotOf(&IMoxMediaReader::Open), 3},
        {SlotOf(&IMoxMediaReader::GetLastErrorText), 4},  {SlotOf(&IMoxMediaReader::GetMediaInfo), 5},
        {SlotOf(&IMoxMediaReader::EnableStream), 7},      {SlotOf(&IMoxMediaReader::GetStreamCount), 8},
        {SlotOf(&IMoxMediaReader::GetStreamInfo), 9},     {SlotOf(&IMoxMediaReader::GetStream), 10},
        {SlotOf(&IMoxMouseEffect::SetSoundFile), 3},      {SlotOf(&IMoxMouseEffect::SetOpacity), 4},
        {SlotOf(&IMoxMouseEffect::SetMute), 5},           {SlotOf(&IMoxMouseEffect::SetVolume), 6},
        {SlotOf(&IMoxMouseEffect::SetScale), 7},          {SlotOf(&IMoxMouseEffect::SetMouseStream), 8},
        {SlotOf(&IMoxMouseEffect::GetMouseSample), 9},    {SlotOf(&IMoxMouseEffect::MixInto), 10},
    });
    // clang-format on
}

}  // namespace
