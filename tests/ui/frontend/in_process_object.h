// An object of the user-interface library made through this process's own class
// factory, as a host's creation by class id ends up making it, so that a test can reach
// the object's window.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/late_bound.h"
#include "ui/framework/com_serv_ex.h"

namespace qdx::test {

template <class Object = IDispatch>
LateBound createInProcess(const CLSID& clsid, Object** object = nullptr) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(QuendrelDllGetClassObject(clsid, IClassFactory::iid, factory.putVoid()), S_OK);
  ComPtr<IDispatch> created;
  EXPECT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, created.putVoid()), S_OK);
  if (object) *object = dynamic_cast<Object*>(created.get());
  return LateBound(created);
}

}  // namespace qdx::test
