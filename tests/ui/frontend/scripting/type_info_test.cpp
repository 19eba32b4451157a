// The reflector an event sink advises: what it answers for and where its calls go
// once its sink has let go.
#include "ui/frontend/scripting/type_info.h"

#include <gtest/gtest.h>

namespace qdx {
namespace {

const IID kEvents = {0x5a1c0e11, 0x2b3d, 0x4e5f, {0x81, 0x92, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8}};
const IID kOtherEvents = {
    0x5a1c0e12, 0x2b3d, 0x4e5f, {0x81, 0x92, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8}};

TEST(DispatchReflectorTest, AnswersItsEventInterfacesAndHandsOnCalls) {
  auto reflector = makeObject<TDispatchReflector>();
  reflector->addEventInterface(kEvents);

  ComPtr<IUnknown> asEvents;
  EXPECT_EQ(reflector->QueryInterface(kEvents, asEvents.putVoid()), S_OK);
  ComPtr<IUnknown> asOther;
  EXPECT_EQ(reflector->QueryInterface(kOtherEvents, asOther.putVoid()), E_NOINTERFACE);

  UINT count = 7;
  EXPECT_EQ(reflector->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(reflector->GetTypeInfo(0, 0, &info), E_UNEXPECTED);
  EXPECT_EQ(reflector->GetIDsOfNames(GUID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);

  // Before a sink takes the calls and after it has let go, the source is told.
  DISPPARAMS none{};
  EXPECT_EQ(reflector->Invoke(3, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            E_FAIL);
  DISPID seen = 0;
  reflector->setOnInvoke(
      [&](DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
        seen = id;
        return S_FALSE;
      });
  EXPECT_EQ(reflector->Invoke(3, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            S_FALSE);
  EXPECT_EQ(seen, 3);
  reflector->setOnInvoke(nullptr);
  EXPECT_EQ(reflector->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            E_FAIL);
}

}  // namespace
}  // namespace qdx
