// A test server with one class, built like every module of the component.
#include "TestObject.h"
#include "server/ServerExports.h"

namespace {
const moxserver::ClassRow kTestClasses[] = {
    {L"Test Thing", &CLSID_TestThing, &moxtest::CTestThing::Create},
};
}  // namespace

MOX_SERVER_EXPORTS(kTestClasses)
