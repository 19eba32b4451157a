// The address-type and printer questions as a host asks them: the registered library,
// the objects by ProgID, the windows worked through the prompt hook by scripted answers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>

#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "tests/common/cups_fixture.h"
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
      {"AddCookie",
       [&] {
         address.call(u"AddCookie", {Variant(u"a"), Variant(u"b")});
       },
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
    work([&form](QWidget& pickList) {
      EXPECT_EQ(pickList.parentWidget(), &form);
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

TEST_F(Pickers, ThePrintersAreTheSchedulersWithTheCurrentOneChosen) {
  test::PrivateCups cups(test::makeTempDir("cups"), "Office_Laser");
  ASSERT_TRUE(cups.ready()) << cups.error();
  const LateBound printer = create(guiw::kSelectPrinterProgId);
  printer.call(u"CreateWindow", {Variant(0)});
  QStringList listed;
  work([&](QWidget& form) {
    auto* list = form.findChild<QComboBox*>("ComboBoxPrinters");
    for (int i = 0; i < list->count(); ++i) listed << list->itemText(i);
    child<QPushButton>(form, "BTN_OK")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(printer.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(listed, QStringList{QStringLiteral("Office_Laser")});
  EXPECT_EQ(printer.get(u"SelectedPrinter").toString(), u"Office_Laser");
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

std::vector<QString> entries(QWidget& form, const char* list) {
  std::vector<QString> texts;
  auto* widget = form.findChild<QListWidget*>(list);
  for (int i = 0; i < widget->count(); ++i) texts.push_back(widget->item(i)->text());
  return texts;
}

void selectEntry(QWidget& form, const char* list, const QString& text) {
  auto* widget = form.findChild<QListWidget*>(list);
  widget->clearSelection();
  for (int i = 0; i < widget->count(); ++i)
    if (widget->item(i)->text() == text) widget->item(i)->setSelected(true);
}

TEST_F(Pickers, SelectNameListsAContactOncePerOpportunity) {
  struct Case {
    const char* name;
    const char16_t* opportunity;
    std::size_t entries;
  };
  const Case cases[] = {{"with an opportunity", u"OQDX1", 1}, {"without one", u"", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LateBound picker = create(guiw::kSelectNameProgId);
    EXPECT_NE(failure([&] {
                picker.get(u"SelectedContactID");
              }).find("The Select Name dialog has not been created."),
              std::string::npos);
    picker.call(u"CreateWindow");
    for (const char16_t* account : {u"AQDX1", u"AQDX2"})
      picker.call(u"AddContactInfo",
                  {Variant(account), Variant(u"Acme"), Variant(u"CQDX7"), Variant(u" Zoë"),
                   Variant(u"Ångström "), Variant(c.opportunity), Variant(u"Renewal")});
    std::size_t listed = 0;
    work([&](QWidget& form) {
      listed = entries(form, "lbNames").size();
      // The last entry: the contact is found by its id, so the first one answers.
      auto* list = form.findChild<QListWidget*>("lbNames");
      EXPECT_EQ(list->currentRow(), 0);  // the first is selected on show
      list->setCurrentRow(list->count() - 1);
      EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Zoë Ångström"));
      child<QPushButton>(form, "cmdMerge")->click();
      return static_cast<QDialog&>(form).result();
    });
    EXPECT_EQ(picker.call(u"ShowModal").toInt32(), guiw::resOk);
    EXPECT_EQ(listed, c.entries);
    EXPECT_EQ(picker.get(u"SelectedAccountID").toString(), u"AQDX1");
    EXPECT_EQ(picker.get(u"SelectedFirstName").toString(), u" Zoë");
    EXPECT_EQ(picker.get(u"SelectedOpportunityName").toString(), u"Renewal");
    picker.call(u"DestroyWindow");
  }
}

TEST_F(Pickers, SelectNameWithoutContactsSelectsNothing) {
  const LateBound picker = create(guiw::kSelectNameProgId);
  picker.call(u"CreateWindow");
  work([&](QWidget& form) {
    EXPECT_TRUE(entries(form, "lbNames").empty());
    child<QPushButton>(form, "cmdMerge")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(picker.call(u"ShowModal").toInt32(), guiw::resOk);
  for (const char16_t* member :
       {u"SelectedAccountID", u"SelectedAccountName", u"SelectedContactID", u"SelectedFirstName",
        u"SelectedLastName", u"SelectedOpportunityID", u"SelectedOpportunityName"})
    EXPECT_EQ(picker.get(member).toString(), u"") << utf16ToUtf8(member);
}

class SelectNames : public Pickers {
 protected:
  void SetUp() override {
    Pickers::SetUp();
    picker.emplace(create(guiw::kSelectEmailNamesProgId));
    picker->call(u"CreateWindow");
  }
  void add(const char16_t* id, const char16_t* first, const char16_t* last, bool isTo) {
    picker->call(u"AddContactInfo", {Variant(u"AQDX1"), Variant(u"Acme"), Variant(id),
                                     Variant(std::u16string(id) + u"@example.com"), Variant(first),
                                     Variant(last), Variant(u""), Variant(u""), Variant(isTo)});
  }
  // The recipients as "type:id" texts.
  std::vector<std::u16string> recipients() {
    const LateBound list(picker->get(u"Recipients"));
    std::vector<std::u16string> texts;
    for (int i = 0; i < list.get(u"Count").toInt32(); ++i) {
      const LateBound r(list.get(u"Item", {Variant(i)}));
      texts.push_back(utf8ToUtf16(std::to_string(r.get(u"Type_").toInt32())) + u":" +
                      r.get(u"ContactID").toString());
    }
    return texts;
  }
  std::optional<LateBound> picker;
};

TEST_F(SelectNames, OneToRecipientAtMostWhenAsked) {
  EXPECT_EQ(picker->get(u"MaxTo").toInt32(), guiw::maxNoMax);
  picker->put(u"MaxTo", Variant(5));  // not a choice: nothing changes
  EXPECT_EQ(picker->get(u"MaxTo").toInt32(), guiw::maxNoMax);
  picker->put(u"MaxTo", Variant(static_cast<int>(guiw::maxOne)));
  EXPECT_EQ(picker->get(u"MaxTo").toInt32(), guiw::maxOne);
  add(u"C3", u"Carl", u"Young", true);
  add(u"C1", u"anna", u"Berg", true);
  add(u"C2", u"Anna", u"Adams", true);
  add(u"c1", u"Other", u"Anna", false);  // the same id, case ignored: not added
  work([&](QWidget& form) {
    // Sorted by first name, then last name: Anna Adams is the one To recipient.
    EXPECT_EQ(entries(form, "lbTo"), std::vector<QString>{QStringLiteral("Anna Adams")});
    EXPECT_EQ(entries(form, "lbRecipients"),
              (std::vector<QString>{QStringLiteral("anna Berg"), QStringLiteral("Carl Young")}));
    auto* to = child<QPushButton>(form, "btnTo");
    EXPECT_FALSE(to->isEnabled());
    // A second To is refused; CC takes one, and removing To enables it again.
    selectEntry(form, "lbRecipients", QStringLiteral("Carl Young"));
    to->setEnabled(true);
    to->click();
    EXPECT_EQ(entries(form, "lbTo").size(), 1u);
    EXPECT_FALSE(to->isEnabled());
    child<QPushButton>(form, "btnCC")->click();
    selectEntry(form, "lbTo", QStringLiteral("Anna Adams"));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(form.findChild<QListWidget*>("lbTo"), &del);
    EXPECT_TRUE(to->isEnabled());
    // Moved back to the end of the candidates.
    EXPECT_EQ(entries(form, "lbRecipients"),
              (std::vector<QString>{QStringLiteral("anna Berg"), QStringLiteral("Anna Adams")}));
    selectEntry(form, "lbRecipients", QStringLiteral("anna Berg"));
    child<QPushButton>(form, "btnBCC")->click();
    selectEntry(form, "lbRecipients", QStringLiteral("Anna Adams"));
    to->click();
    child<QPushButton>(form, "btnOK")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(picker->call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(recipients(), (std::vector<std::u16string>{u"0:C2", u"1:C3", u"2:C1"}));
}

TEST_F(SelectNames, RecipientsGrowWithEachOkUntilCreateWindow) {
  add(u"C1", u"Anna", u"Berg", true);
  add(u"C2", u"Carl", u"Young", false);
  auto pressOk = [&](QWidget& form) {
    child<QPushButton>(form, "btnOK")->click();
    return static_cast<QDialog&>(form).result();
  };
  work([&](QWidget& form) {
    child<QPushButton>(form, "btnCancel")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(picker->call(u"ShowModal").toInt32(), guiw::resCancel);
  EXPECT_TRUE(recipients().empty());
  const LateBound list(picker->get(u"Recipients"));
  // The lists are not emptied between runs: a second run lists the contacts again.
  std::size_t candidates = 0;
  work([&](QWidget& form) {
    candidates = entries(form, "lbRecipients").size();
    return pressOk(form);
  });
  EXPECT_EQ(picker->call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(candidates, 2u);
  EXPECT_EQ(recipients(), (std::vector<std::u16string>{u"0:C1", u"0:C1"}));
  work(pressOk);
  picker->call(u"ShowModal");
  EXPECT_EQ(recipients().size(), 5u);  // 2 before, 3 To entries now

  // For Each walks the same items; an index outside the list fails.
  ComPtr<IUnknown> unknown = list.get(u"_NewEnum").toUnknown();
  ComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, walk.putVoid()), S_OK);
  int walked = 0;
  for (Variant item; walk->Next(1, &item, nullptr) == S_OK; item = Variant()) {
    EXPECT_EQ(LateBound(item).get(u"LastName").toString(), u"Berg");
    ++walked;
  }
  EXPECT_EQ(walked, 5);
  EXPECT_NE(failure([&] { list.get(u"Item", {Variant(5)}); }).find("List index out of bounds (5)"),
            std::string::npos);

  // CreateWindow on the window empties contacts, Recipients and the lists that point
  // at the contacts.
  picker->call(u"CreateWindow");
  EXPECT_EQ(list.get(u"Count").toInt32(), 0);
  add(u"C9", u"Zoë", u"Ångström", false);
  std::vector<QString> listed;
  work([&](QWidget& form) {
    listed = entries(form, "lbRecipients");
    EXPECT_TRUE(entries(form, "lbTo").empty());
    return pressOk(form);
  });
  picker->call(u"ShowModal");
  EXPECT_EQ(listed, std::vector<QString>{QStringLiteral("Zoë Ångström")});
}

}  // namespace
}  // namespace qdx
