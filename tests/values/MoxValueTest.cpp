// CMoxValue: its texts, and the reference an interface value holds through copy,
// assignment, self-assignment and destruction.
#include <gtest/gtest.h>
#include <utility>
#include "CountingUnknown.h"
#include "ValueTestUtil.h"

namespace {

// Follows CMoxValue through its two roles: a pair of type name and text, and the holder of a
// counted interface pointer. The reference tests put a CountingUnknown on the stack, wrap it with
// this helper and read its count after each copy, move or assignment. The object must be declared
// before the values that hold it, so that they release it while it still exists. The later tests
// show that a value rebuilt from text, or wrapped into text, carries no pointer.
CMoxValue InterfaceValue(IUnknown* p) { return CMoxValue(CMoxPtr<IUnknown>(p)); }

TEST(MoxValue, DefaultValueIsEmptyAndReleasesNothing) {
    const CMoxValue v;
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.GetTypeName(), L"");
    EXPECT_EQ(v.GetValueText(), L"");
    EXPECT_FALSE(v.IsInterface());
    EXPECT_EQ(v.PeekInterface(), nullptr);
}

TEST(MoxValue, TextsOfEqualValuesAreEqualAndRationalsAreNotReduced) {
    EXPECT_EQ(CMoxValue(MoxRect{1, 2, 3, 4}).Text(), CMoxValue(MoxRect{1, 2, 3, 4}).Text());
    // The text keeps both numbers as given, so equal quotients do not make equal texts.
    EXPECT_NE(CMoxValue(MoxRational{1, 2}).Text(), CMoxValue(MoxRational{2, 4}).Text());
    EXPECT_EQ(CMoxValue(L"abc").TypeName(), L"std::wstring");
    EXPECT_EQ(CMoxValue(static_cast<const wchar_t*>(nullptr)).Text(), L"");
    int back = 0;
    EXPECT_EQ(CMoxValue(-12).To(&back), MOX_CONV_OK);
    EXPECT_EQ(back, -12);
}

TEST(MoxValue, InterfaceValueHoldsOneReferencePerCopy) {
    CountingUnknown obj;
    {
        const CMoxValue a = InterfaceValue(&obj);
        EXPECT_TRUE(a.IsInterface());
        EXPECT_EQ(a.TypeName(), L"CMoxPtr<IUnknown>");
        EXPECT_EQ(a.PeekInterface(), &obj);
        // The object starts with a count of 1 and the value adds one; the temporaries used to
        // build the value must have left nothing behind.
        EXPECT_EQ(obj.Refs(), 2);
        {
            const CMoxValue b(a);  // NOLINT(performance-unnecessary-copy-initialization): its count is checked
            EXPECT_EQ(obj.Refs(), 3);
        }
        EXPECT_EQ(obj.Refs(), 2);
        CMoxValue moved(std::move(const_cast<CMoxValue&>(a)));
        EXPECT_EQ(obj.Refs(), 2);  // a move hands the reference over
        EXPECT_EQ(moved.PeekInterface(), &obj);
    }
    EXPECT_EQ(obj.Refs(), 1);
}

TEST(MoxValue, AssignmentMovesReferencesInOrder) {
    CountingUnknown first, second;
    CMoxValue v = InterfaceValue(&first);
    const CMoxValue& alias = v;
    v = alias;  // self-assignment
    // The count is back at 2, one for the object and one for v. An assignment that released first
    // could destroy an object whose only reference was its own.
    EXPECT_EQ(first.Refs(), 2);
    v = InterfaceValue(&second);
    EXPECT_EQ(first.Refs(), 1);
    EXPECT_EQ(second.Refs(), 2);
    v = CMoxValue(5);  // an integer over an interface gives the reference up
    EXPECT_EQ(second.Refs(), 1);
    EXPECT_EQ(v.TypeName(), L"int");
    CMoxValue w = InterfaceValue(&first);
    v = w;
    // One for the object itself and one each for v and w.
    EXPECT_EQ(first.Refs(), 3);
    // Assigning an empty value gives up w's reference, which leaves v as the only holder before
    // the self-move.
    w = CMoxValue();
    CMoxValue& self = v;
    v = std::move(self);  // moving a value onto itself keeps it
    EXPECT_EQ(first.Refs(), 2);
    EXPECT_EQ(v.PeekInterface(), &first);
}

TEST(MoxValue, ToGivesTheInterfaceOnlyOfInterfaceValues) {
    CountingUnknown obj;
    const CMoxValue v = InterfaceValue(&obj);
    CMoxPtr<IUnknown> holder;
    EXPECT_EQ(v.To(&holder), MOX_CONV_OK);
    EXPECT_EQ(holder.Get(), &obj);
    // Since To adds no reference, the pointer in the holder is good only while v or another owner
    // keeps the object alive.
    EXPECT_EQ(obj.Refs(), 2);  // the holder counts nothing
    CMoxPtr<IUnknown> other;
    EXPECT_EQ(CMoxValue(5).To(&other), MOX_CONV_BADTYPE);
    // A wrapped interface value is only text, so there is no pointer to give back, although the
    // text names the interface type.
    EXPECT_EQ(CMoxValue::Wrap(v).To(&other), MOX_CONV_BADTYPE);
    EXPECT_EQ(other.Get(), nullptr);
}

TEST(MoxValue, WrapHoldsNoReference) {
    CountingUnknown obj;
    const CMoxValue v = InterfaceValue(&obj);
    const CMoxValue wrapped = CMoxValue::Wrap(v);
    EXPECT_EQ(wrapped.TypeName(), L"CMoxValue");
    // Wrapping records the type name and text of the value, which is why the count below stays at
    // 2: one for the object and one for v.
    EXPECT_EQ(wrapped.Text(), L"t:CMoxPtr<IUnknown>, v:" + v.Text());
    EXPECT_FALSE(wrapped.IsInterface());
    EXPECT_EQ(obj.Refs(), 2);
}

TEST(MoxValue, NullInterfaceValueHoldsNothing) {
    const CMoxValue v = InterfaceValue(nullptr);
    // The type decides this answer, not the pointer, so callers must still check PeekInterface for
    // null.
    EXPECT_TRUE(v.IsInterface());
    EXPECT_EQ(v.PeekInterface(), nullptr);
    const CMoxValue copy(v);  // NOLINT(performance-unnecessary-copy-initialization): copying is what is checked
    EXPECT_EQ(copy.PeekInterface(), nullptr);
}

// A stored text is taken as it is, except that no text is trusted to name a pointer.
TEST(MoxValue, FromTextRefusesInterfaceAndUnknownTypeNames) {
    struct Case {
        const wchar_t* type;
        const wchar_t* text;
        bool kept;
    } cases[] = {
        {L"int", L"7", true},
        {L"CMoxValue", L"t:int, v:7", true},
        {L"MoxBlob", L"uDataSize:0, bCopy:1, pData:, pExtend:", true},
        {L"CMoxPtr<IUnknown>", L"Interface:0x1234", false},
        {L"Int", L"7", false},
        {L"", L"7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const CMoxValue v = CMoxValue::FromText(c.type, c.text);
        // A refused type name gives a wholly empty value, whose text is dropped as well. Type
        // names are compared with case, so "Int" is refused where "int" is kept.
        EXPECT_EQ(v.IsEmpty(), !c.kept);
        EXPECT_EQ(v.Text(), c.kept ? std::wstring(c.text) : std::wstring());
        EXPECT_EQ(v.PeekInterface(), nullptr);
    }
}

TEST(MoxValue, CMoxValueTargetReceivesTheWrappedValue) {
    CMoxValue target(1.5);
    // The target was a double; one layer is taken off the text and the target becomes the inner
    // int.
    EXPECT_EQ(FromString(L"CMoxValue", L"t:int, v:7", &target), MOX_CONV_OK);
    EXPECT_EQ(target.TypeName(), L"int");
    EXPECT_EQ(target.Text(), L"7");
    EXPECT_EQ(FromString(L"CMoxValue", L"t:CMoxPtr<IUnknown>, v:Interface:0x1234", &target), MOX_CONV_BADTYPE);
    // A CMoxValue target accepts only the wrapper's type name; a plain int text is not converted,
    // and the earlier value stays.
    EXPECT_EQ(FromString(L"int", L"7", &target), MOX_CONV_BADTYPE);
    EXPECT_EQ(target.Text(), L"7");
}

}  // namespace
