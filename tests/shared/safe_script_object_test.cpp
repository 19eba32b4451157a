#include "shared/safe_script_object.h"

#include <gtest/gtest.h>

#include "platform/com/errorinfo.h"

namespace qdx {
namespace {

class Owner final : public ComObject<ISupportErrorInfo> {
 public:
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

TEST(SafeScriptObject, AnswersOnlyForInterfacesOfItsOwner) {
  auto owner = makeObject<Owner>();
  auto safety = makeObject<TSafeScriptObject>(owner.get());
  DWORD supported = 0, enabled = 99;
  ASSERT_EQ(safety->GetInterfaceSafetyOptions(ISupportErrorInfo::iid, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 0u);  // nothing enabled until the owner says so
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), E_NOINTERFACE);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IDispatch::iid, 3, 3), E_NOINTERFACE);
}

TEST(SafeScriptObject, CallersCanOnlyConfirmEnabledOptions) {
  auto owner = makeObject<Owner>();
  auto safety = makeObject<TSafeScriptObject>(owner.get());
  safety->SetSafeForUntrustedCaller(true);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IUnknown::iid, 3, 3), E_FAIL);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IUnknown::iid, 1, 1), S_OK);
  safety->SetSafeForUntrustedData(true);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IUnknown::iid, 3, 3), S_OK);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IUnknown::iid, 4, 0), E_FAIL);  // unsupported bit
  EXPECT_EQ(safety->EnabledOptions(), 3u);  // confirming changes nothing
  safety->SetSafeForUntrustedCaller(false);
  EXPECT_EQ(safety->EnabledOptions(), 2u);
}

}  // namespace
}  // namespace qdx
