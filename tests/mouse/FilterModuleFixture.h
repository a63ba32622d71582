// The filters module registered into the test's private hive for the whole test
// executable, so its classes are created by class identifier as a host does.
#pragma once
#include <gtest/gtest.h>
#include "compat/loader.h"
#include "compat/windows.h"

namespace mousetest {

class FiltersModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string loadError;
        m_handle = compat::LoadModule(MOX_FILTERS_MODULE, &loadError);
        ASSERT_NE(m_handle, nullptr) << loadError;
        auto reg = reinterpret_cast<HRESULT (*)()>(compat::ModuleSymbol(m_handle, "DllRegisterServer"));
        ASSERT_TRUE(reg);
        ASSERT_EQ(reg(), S_OK);
    }
    void TearDown() override {
        auto unreg = m_handle ? reinterpret_cast<HRESULT (*)()>(compat::ModuleSymbol(m_handle, "DllUnregisterServer"))
                              : nullptr;
        if (unreg) unreg();
        // The module stays loaded: objects created from it may still be released at exit.
    }

private:
    void* m_handle = nullptr;
};

}  // namespace mousetest
