// The address-type and printer questions as a host asks them: the registered library,
// the objects by ProgID, the windows worked through the prompt hook by scripted answers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"

namespace qdx {
namespace {

class Pickers : public test::DataDialogs {
 protected:
  ComApartment m_apartment;
  void SetUp() override {
    DataDialogs::SetUp();
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  }
  void TearDown() override {
    test::removeClassRegistrations();
    DataDialogs::TearDown();
  }
  static LateBound create(const char16_t* progId) {
    return LateBound(createInstanceByName(progId).query<IDispatch>());
  }
  static std::string failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no failure)";
  }
  // A scripted answer that works the shown window.
  static void work(std::function<int(QWidget&)> f) {
    PromptAnswer answer;
    answer.workForm = std::move(f);
    prompt_script::pushAnswer(answer);
  }
  template <class T>
  static T* child(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
};

TEST_F(Pickers, MembersThatNeedTheWindowFailWithoutOne) {
  const LateBound address = create(guiw::kSelectAddressTypeProgId);
  const LateBound printer = create(guiw::kSelectPrinterProgId);
  const std::string noAddressWindow =
      "The Select Address Type window has not been created, or has been destroyed.";
  const std::string noPrinterWindow = "The Select Printer dialog has not been created.";
  struct Case {
    const char* name;
    std::function<void()> call;
    const std::string& text;
  };
  const Case cases[] = {
      {"SelectedAddressType", [&] { address.get(u"SelectedAddressType"); }, noAddressWindow},
      {"UserName", [&] { address.put(u"UserName", Variant(u"Ann")); }, noAddressWindow},
      {"AddCookie", [&] { address.call(u"AddCookie", {Variant(u"a"), Variant(u"b")}); },
       noAddressWindow},
      {"ShowModal", [&] { address.call(u"ShowModal"); }, noAddressWindow},
      {"SelectedPrinter", [&] { printer.get(u"SelectedPrinter"); }, noPrinterWindow},
      {"Caption", [&] { printer.put(u"Caption", Variant(u"Print to")); }, noPrinterWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(failure(c.call).find(c.text), std::string::npos) << failure(c.call);
  }
  // Destroying no window is no failure, and the owner handle needs none.
  address.call(u"DestroyWindow");
  printer.call(u"DestroyWindow");
  address.put(u"OwnerWnd", Variant(0));
  EXPECT_EQ(address.get(u"OwnerWnd").toInt32(), 0);
}

TEST_F(Pickers, TheAddressTypeIsPrimaryShippingOrAPickedDescription) {
  const LateBound address = create(guiw::kSelectAddressTypeProgId);
  address.call(u"CreateWindow");
  address.call(u"CreateWindow");  // once only
  EXPECT_EQ(address.get(u"SelectedAddressType").toInt32(), guiw::astPrimary);
  EXPECT_EQ(address.get(u"OtherAddressID").toInt32(), -1);
  EXPECT_EQ(address.get(u"OtherAddressText").toString(), u"");
  address.put(u"UserName", Variant(u"Zoë Ångström"));
  EXPECT_EQ(address.get(u"UserName").toString(), u"Zoë Ångström");
  address.put(u"TransportType", Variant(1));
  address.put(u"ConnectionString", Variant(crmdb::connectionStringFor(*s_file)));
  address.put(u"UserID", Variant(utf8ToUtf16(crmdb::kSampleUserId)));

  // "Other address" without a description keeps the window open with a message.
  bool stayed = false;
  work([&](QWidget& form) {
    child<QRadioButton>(form, "rbOther")->click();
    auto* ok = child<QPushButton>(form, "cmdOk");
    EXPECT_FALSE(ok->isEnabled());
    // The handler itself refuses too.
    ok->setEnabled(true);
    ok->click();
    stayed = form.isVisible();
    // Then a description from the pick list.
    work([](QWidget& pickList) {
      auto* list = pickList.findChild<QTreeWidget*>("ListViewItems");
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == QStringLiteral("Mailing"))
          list->setCurrentItem(list->topLevelItem(i));
      pickList.findChild<QPushButton*>("BTN_OK")->click();
      return static_cast<int>(static_cast<QDialog&>(pickList).result());
    });
    child<TButtonEdit>(form, "ebOther")->Button()->click();
    EXPECT_EQ(child<QLineEdit>(form, "ebOther")->text(), QStringLiteral("Mailing"));
    child<QPushButton>(form, "cmdOk")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(address.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"Please select an address type."});
  EXPECT_EQ(address.get(u"SelectedAddressType").toInt32(), guiw::astOther);
  EXPECT_EQ(address.get(u"OtherAddressText").toString(), u"Mailing");
  EXPECT_EQ(address.get(u"OtherAddressID").toInt32(), 3);  // <None>, Billing, Home, Mailing

  // The shipping address: no other address id, whatever was picked before.
  work([&](QWidget& form) {
    child<QRadioButton>(form, "rbShip")->click();
    child<QPushButton>(form, "cmdOk")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(address.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(address.get(u"SelectedAddressType").toInt32(), guiw::astShip);
  EXPECT_EQ(address.get(u"OtherAddressID").toInt32(), -1);

  // The stored values go with the window.
  address.call(u"DestroyWindow");
  address.call(u"CreateWindow");
  EXPECT_EQ(address.get(u"UserName").toString(), u"");
  EXPECT_EQ(address.get(u"SelectedAddressType").toInt32(), guiw::astPrimary);
}

TEST_F(Pickers, WithoutAReachablePrinterServiceThePrinterListIsEmpty) {
  test::ScopedEnv unreachable("CUPS_SERVER", "127.0.0.1:1");
  const LateBound printer = create(guiw::kSelectPrinterProgId);
  printer.call(u"CreateWindow", {Variant(12345)});  // the argument is not used
  printer.put(u"Caption", Variant(u"Print the labels on"));
  EXPECT_EQ(printer.get(u"Caption").toString(), u"Print the labels on");
  int entries = -1;
  work([&](QWidget& form) {
    entries = form.findChild<QComboBox*>("ComboBoxPrinters")->count();
    child<QPushButton>(form, "BTN_OK")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(printer.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(entries, 0);
  EXPECT_EQ(printer.get(u"SelectedPrinter").toString(), u"");
  // Cancel is the other way out.
  work([&](QWidget& form) {
    child<QPushButton>(form, "cmdCancel")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(printer.call(u"ShowModal").toInt32(), guiw::resCancel);
}

}  // namespace
}  // namespace qdx
