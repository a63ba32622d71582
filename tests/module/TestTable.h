// The class table the server tests drive: a working class and one whose creation fails.
#pragma once
#include <iterator>
#include "TestObject.h"
#include "server/ServerTypes.h"

namespace moxtest {

inline const moxserver::ClassRow kTestRows[] = {
    {L"Test Thing", &CLSID_TestThing, &CTestThing::Create},
    {L"Test Failing", &CLSID_TestFailing, &CreateFailing},
};
inline const moxserver::ClassTable kTestTable{kTestRows, std::size(kTestRows)};

}  // namespace moxtest
