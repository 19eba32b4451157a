// MultidimensionalArray as the engine and page script reach it: the QDXMMGUIW
// library registered, the class created by its ProgID, every member called by name
// through IDispatch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/dispatch_call.h"

namespace qdx {
namespace {

HRESULT registerLibrary(bool unregister = false) {
  return test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so", unregister);
}

class MultidimensionalArray : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registerLibrary(), S_OK);
    array = createInstanceByName(guiw::kMultidimensionalArrayProgId).query<IDispatch>();
    ASSERT_TRUE(array);
  }
  void TearDown() override { test::removeClassRegistrations(); }

  DISPID id(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID dispid = DISPID_UNKNOWN;
    EXPECT_EQ(array->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid), S_OK) << "no member";
    return dispid;
  }
  Variant call(const char16_t* name, std::vector<DispArg> args = {}, WORD kind = DISPATCH_METHOD) {
    return DispatchInvoke(array.get(), kind, id(name), args, {}, VT_VARIANT);
  }
  LONG count(const char16_t* name) { return call(name, {}, DISPATCH_PROPERTYGET).toInt32(); }
  Variant value(LONG row, LONG column) {
    return call(u"GetValue", {DispArg::of(Variant(static_cast<int>(row))),
                              DispArg::of(Variant(static_cast<int>(column)))});
  }
  void set(LONG row, LONG column, Variant v) {
    call(u"SetValue",
         {DispArg::of(Variant(static_cast<int>(row))),
          DispArg::of(Variant(static_cast<int>(column))), DispArg::variant(std::move(v))});
  }
  void resize(LONG rows, LONG columns) {
    call(u"Resize", {DispArg::of(Variant(static_cast<int>(rows))),
                     DispArg::of(Variant(static_cast<int>(columns)))});
  }
  HRESULT failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const EOleSysError& e) {
      return e.ErrorCode();
    }
    return S_OK;
  }

  ComApartment apartment;
  ComPtr<IDispatch> array;
};

TEST_F(MultidimensionalArray, ANewObjectHoldsOneEmptyCell) {
  EXPECT_EQ(count(u"RowCount"), 1);
  EXPECT_EQ(count(u"ColumnCount"), 1);
  EXPECT_TRUE(value(0, 0).isEmpty());
  EXPECT_NE(failure([&] { value(1, 0); }), S_OK);
}

TEST_F(MultidimensionalArray, ResizeThenReadBackByName) {
  resize(2, 3);
  EXPECT_EQ(count(u"RowCount"), 2);
  EXPECT_EQ(count(u"ColumnCount"), 3);
  set(0, 0, Variant(u"Ada"));
  set(1, 2, Variant(42));
  EXPECT_EQ(value(0, 0).toString(), u"Ada");
  EXPECT_EQ(value(1, 2).toInt32(), 42);
  EXPECT_TRUE(value(1, 1).isEmpty());

  // The whole table in one piece is a copy: changing it leaves the object alone.
  Variant whole = call(u"OleArray", {}, DISPATCH_PROPERTYGET);
  ASSERT_EQ(whole.vt, VT_ARRAY | VT_VARIANT);
  SafeArray copy = SafeArray::attach(whole.parray);
  whole.vt = VT_EMPTY;
  EXPECT_EQ(copy.dims(), 2u);
  EXPECT_EQ(copy.count(1), 2u);
  EXPECT_EQ(copy.count(2), 3u);
  EXPECT_EQ(copy.getVariant({1, 2}).toInt32(), 42);
  copy.putVariant({0, 0}, Variant(u"changed"));
  EXPECT_EQ(value(0, 0).toString(), u"Ada");

  resize(2, 2);  // contents are not carried over
  EXPECT_TRUE(value(0, 0).isEmpty());
}

TEST_F(MultidimensionalArray, BadIndexesAndCountsFailAndLeaveTheTable) {
  resize(0, 3);
  EXPECT_EQ(count(u"RowCount"), 0);
  EXPECT_EQ(count(u"ColumnCount"), 3);
  EXPECT_NE(failure([&] { value(0, 0); }), S_OK);

  resize(1, 1);
  set(0, 0, Variant(7));
  EXPECT_NE(failure([&] { set(0, 1, Variant(8)); }), S_OK);
  EXPECT_NE(failure([&] { resize(-1, 2); }), S_OK);
  EXPECT_EQ(count(u"RowCount"), 1);
  EXPECT_EQ(value(0, 0).toInt32(), 7);
}

TEST_F(MultidimensionalArray, ServesItsTypedInterfaceAndScriptSafety) {
  ComPtr<guiw::IMultidimensionalArray> typed;
  ASSERT_EQ(array->QueryInterface(guiw::IMultidimensionalArray::iid, typed.putVoid()), S_OK);
  ASSERT_EQ(typed->Resize(3, 1), S_OK);
  LONG rows = 0;
  EXPECT_EQ(typed->get_RowCount(&rows), S_OK);
  EXPECT_EQ(rows, 3);
  EXPECT_TRUE(FAILED(typed->Resize(-1, 1)));

  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(array->QueryInterface(IObjectSafety::iid, safety.putVoid()), S_OK);
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 3u);
}

class QDXMMGUIWLibrary : public ::testing::Test {
 protected:
  void TearDown() override { test::removeClassRegistrations(); }
};

TEST_F(QDXMMGUIWLibrary, RegistersPerUserWhenMachineKeysCannotBeWritten) {
  const test::ScopedEnv readOnly("QDX_REGISTRY_READONLY", "HKLM");
  ASSERT_EQ(registerLibrary(), S_OK);
  const std::u16string clsid = guidToString(guiw::CLSID_MultidimensionalArray);
  RegKey key;
  ASSERT_EQ(
      key.open(HKEY_CURRENT_USER, u"Software\\Classes\\QDXMMGUIW.MultidimensionalArray\\Clsid"),
      ERROR_SUCCESS);
  EXPECT_EQ(key.readString(u""), clsid);
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\" + clsid));

  ComApartment apartment;
  EXPECT_TRUE(createInstanceByName(guiw::kMultidimensionalArrayProgId));
  EXPECT_EQ(registerLibrary(true), S_OK);
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"QDXMMGUIW.MultidimensionalArray"));
}

TEST_F(QDXMMGUIWLibrary, QdxhostRegisterRegistersIt) {
  std::string out;
  ASSERT_EQ(test::runProgram("qdxhost", "register", &out), 0) << out;
  EXPECT_NE(out.find("Registered QDXMMGUIW.so"), std::string::npos) << out;
}

}  // namespace
}  // namespace qdx
