#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <filesystem>
#include <fstream>

#include "fax/common/fax_options.h"
#include "fax/winfax/winfax_info.h"
#include "fax/winfax/winfax_options_form.h"
#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "tests/common/test_support.h"
#include "tests/common/window_fit.h"
#include "tests/fax/fax_fixture.h"

namespace qdx::fax::test {
namespace {

// The message boxes shown (beeps left out).
std::vector<Prompt> boxes() {
  std::vector<Prompt> shown;
  for (const Prompt& p : prompt_script::recorded())
    if (p.kind == PromptKind::MessageBox) shown.push_back(p);
  return shown;
}

class FaxDialogs : public FaxFixture {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "fax_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    FaxFixture::SetUp();
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }

  // Shows the provider's job-options dialog and presses the named button in it (none:
  // change alone ends it).
  LONG showJobOptions(const CLSID& clsid, Bstr& jobOptions, const char* button,
                      std::function<void(QDialog&)> change = {}) {
    ComPtr<faxw::IFaxUI> ui;
    throwIfFailed(provider(clsid)->get_UI(ui.put()));
    PromptAnswer answer;
    answer.workForm = [&](QWidget& form) {
      auto& dialog = static_cast<QDialog&>(form);
      if (change) change(dialog);
      if (button) dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
      return dialog.result();
    };
    prompt_script::pushAnswer(answer);
    LONG result = 0;
    BSTR raw = jobOptions.detach();
    const HRESULT hr = ui->ShowJobOptions(0, &raw, &result);
    jobOptions = Bstr::attach(raw);
    EXPECT_EQ(hr, S_OK) << utf16ToUtf8(lastFailure(hr).message);
    return result;
  }
};

TEST_F(FaxDialogs, WinFaxOptionsDialogReturnsItsChoicesOnOkOnly) {
  Bstr options;
  EXPECT_EQ(showJobOptions(winFaxClsid(), options, "BTN_OK"), 1);
  TFaxOptions read;
  read.SetXML(options.str());
  EXPECT_EQ(read.FaxPriority, 1);
  EXPECT_EQ(read.FaxDelivery, 0);
  EXPECT_EQ(read.FaxSendBy, u"Fax Spool");
  EXPECT_NEAR(read.FaxDate, DateOf(QDate::currentDate(), QTime::currentTime()), 0.01);

  const std::u16string before = options.str();
  EXPECT_EQ(showJobOptions(winFaxClsid(), options, "BTN_CANCEL",
                           [](QDialog& d) {
                             d.findChild<QComboBox*>(u"ComboBoxPriority"_qs)->setCurrentIndex(2);
                           }),
            2);
  EXPECT_EQ(options.str(), before);

  // Options naming a device WinFax no longer has open with its first device.
  TFaxOptions stored;
  stored.FaxSendBy = u"Old Modem";
  stored.FaxPriority = 2;
  stored.FaxDelivery = 3;
  stored.FaxBillingCode = u"B]]>1";
  options = Bstr(stored.GetXML());
  EXPECT_EQ(showJobOptions(winFaxClsid(), options, "BTN_OK"), 1);
  read.SetXML(options.str());
  EXPECT_EQ(read.FaxSendBy, u"Fax Spool");
  EXPECT_EQ(read.FaxPriority, 2);
  EXPECT_EQ(read.FaxDelivery, 3);
  EXPECT_EQ(read.FaxBillingCode, u"B]]>1");
}

// Esc and the close box answer Cancel (2), as the Cancel button does, and keep the options.
TEST_F(FaxDialogs, EscAndTheCloseBoxCancelBothDialogs) {
  for (const CLSID* clsid : {&winFaxClsid(), &faxw::CLSID_FaxProvider}) {
    for (const bool escape : {true, false}) {
      SCOPED_TRACE(escape ? "Esc" : "close box");
      Bstr options(u"");
      const LONG result = showJobOptions(*clsid, options, nullptr, [escape](QDialog& dialog) {
        if (escape) {
          QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(&dialog, &key);
        } else {
          dialog.close();
        }
        EXPECT_FALSE(dialog.isVisible());
      });
      EXPECT_EQ(result, 2);
      EXPECT_EQ(options.str(), u"");
    }
  }
}

TEST_F(FaxDialogs, FaxServiceOptionsDialogKeepsItsTwoDeliveries) {
  TFaxOptions stored;
  stored.FaxDelivery = 1;
  stored.FaxBillingCode = u"B-1";
  Bstr options(stored.GetXML());
  EXPECT_EQ(showJobOptions(faxw::CLSID_FaxProvider, options, "BTN_OK"), 1);
  TFaxOptions read;
  read.SetXML(options.str());
  EXPECT_EQ(read.FaxDelivery, 0);
  EXPECT_EQ(read.FaxBillingCode, u"B-1");
  EXPECT_EQ(showJobOptions(faxw::CLSID_FaxProvider, options, "BTN_OK",
                           [](QDialog& d) {
                             d.findChild<QComboBox*>(u"ComboBoxDeliver"_qs)->setCurrentIndex(1);
                           }),
            1);
  read.SetXML(options.str());
  EXPECT_EQ(read.FaxDelivery, 2);
}

TEST_F(FaxDialogs, PastSendTimesAreRefusedByDateAndTime) {
  TFormWinFaxOptions form;
  auto* time = form.findChild<QTimeEdit*>(u"DateTimePickerTime"_qs);
  auto* date = form.findChild<QDateEdit*>(u"DateTimePickerDate"_qs);
  const QTime opened = time->time();
  // A later day at an earlier hour is a future time.
  date->setDate(date->date().addDays(1));
  time->setTime(QTime(0, 0, 1));
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(time->time(), QTime(0, 0, 1));
  EXPECT_TRUE(form.Modified());
  // Today at that hour is past.
  date->setDate(QDate::currentDate());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, u"You cannot set a time in the past.");
  EXPECT_EQ(time->time(), opened);
}

TEST_F(FaxDialogs, OffPeakDeliveryShowsTheOffPeakWindow) {
  RegKey peak =
      RegKey::createOrThrow(HKEY_CURRENT_USER, u"SOFTWARE\\Delrina\\WinFax\\7.0\\Peak Times");
  peak.writeDword(u"BeginPeakTime", 8 << 11);
  peak.writeDword(u"EndPeakTime", 18 << 11);
  TFaxOptions stored;
  stored.FaxDelivery = 2;
  TFormWinFaxOptions form;
  form.SetOptionsXML(stored.GetXML());
  EXPECT_EQ(form.findChild<QLabel*>(u"LabelTime"_qs)->text(), u"6:00 PM to 8:00 AM"_qs);
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(DecodePackedTime(0x8A00), (17 * 3600 + 16 * 60) / 86400.0);
  EXPECT_THROW(DecodePackedTime(24 << 11), EConvertError);
}

// Both uses, each way of delivery: every text fits its control in the system font and no
// label shows its '&' ("Cancel by:", the dates, "T&ime:").
TEST_F(FaxDialogs, TheDeliveryOptionsFitTheirTexts) {
  for (TWinFaxOptionsUse use : {TWinFaxOptionsUse::JobOptions, TWinFaxOptionsUse::DeliveryInfo}) {
    TFormWinFaxOptions form(nullptr, use);
    form.show();
    auto* deliver = form.findChild<QComboBox*>(u"ComboBoxDeliver"_qs);
    for (int way = 0; way < deliver->count(); ++way) {
      SCOPED_TRACE(way);
      deliver->setCurrentIndex(way);
      QApplication::processEvents();
      EXPECT_EQ(qdx::test::unfitTexts(form), std::vector<std::string>{});
    }
    form.hide();
  }
}

// With WinFax's help file the controls carry WinFax's help contexts, the recipient's
// rows of the delivery-options window among them; without it, none.
TEST_F(FaxDialogs, WinFaxsHelpFileGivesTheControlsItsContexts) {
  // WinFax's own folder, where its help file lies.
  const std::filesystem::path folder = qdx::test::makeTempDir("winfax");
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    RegKey::createOrThrow(root, u"SOFTWARE\\Delrina\\WinFax\\7.0\\WinFax")
        .writeString(u"Exepath", utf8ToUtf16(folder.string()));
  const TWinFaxInfo info;
  ASSERT_TRUE(info.IsInstalled());
  const std::filesystem::path helpFile = pathFromWide(info.GetHelpFileName());
  ASSERT_EQ(helpFile.parent_path(), folder);
  {
    TFormWinFaxOptions form(nullptr, TWinFaxOptionsUse::DeliveryInfo);
    EXPECT_EQ(form.findChild<QWidget*>(u"ComboBoxPriority"_qs)->property("helpContext").toInt(), 0);
  }
  std::ofstream(helpFile) << "help";
  TFormWinFaxOptions form(nullptr, TWinFaxOptionsUse::DeliveryInfo);
  const std::pair<const char*, int> expected[] = {{"StaticTextTo", 336508},
                                                  {"StaticTextNumber", 336509},
                                                  {"ComboBoxPriority", 336790},
                                                  {"DateTimePickerCancelDate", 336606},
                                                  {"BTN_CANCEL", 327682}};
  for (const auto& [name, context] : expected)
    EXPECT_EQ(form.findChild<QWidget*>(QString::fromLatin1(name))->property("helpContext").toInt(),
              context)
        << name;
  std::filesystem::remove(helpFile);
}

TEST_F(FaxDialogs, UnreadableJobOptionsEndShowJobOptions) {
  for (const CLSID* clsid : {&faxw::CLSID_FaxProvider, &winFaxClsid()}) {
    ComPtr<faxw::IFaxUI> ui;
    ASSERT_EQ(provider(*clsid)->get_UI(ui.put()), S_OK);
    BSTR options = Bstr(u"<Options><Option>x</Option></Options>").detach();
    LONG result = 0;
    EXPECT_EQ(lastFailure(ui->ShowJobOptions(0, &options, &result)).number, 518);
    EXPECT_EQ(Bstr::attach(options).str(), u"<Options><Option>x</Option></Options>");
  }
}

TEST(WinFaxInfo, ReadsItsListsAndRootsAsDocumented) {
  RegKey billing =
      RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Delrina\\WinFax\\7.0\\Billing");
  billing.writeString(u"1", u"A");
  billing.writeString(u"2", u"B");
  billing.writeString(u"4", u"D");
  EXPECT_EQ(TWinFaxInfo().GetBillingCodes(), (std::vector<WideString>{u"A", u"B"}));
  EXPECT_EQ(SplitDeviceList(u"Modem 1|Fax, Spool|"),
            (std::vector<WideString>{u"Modem 1", u"Fax, Spool"}));
  EXPECT_TRUE(SplitDeviceList(u"").empty());

  RegKey::createOrThrow(HKEY_CURRENT_USER, u"SOFTWARE\\Delrina\\WinFax\\7.0\\General")
      .writeString(u"CSID", u"user");
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Delrina\\WinFax\\7.0\\General")
      .writeString(u"CSID", u"machine");
  RegKey version =
      RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Delrina\\WinFax\\CurrentVersion");
  EXPECT_EQ(TWinFaxInfo().GetCSID(), u"user");
  version.writeDword(u"MajorVersion", 8);
  EXPECT_EQ(TWinFaxInfo().GetCSID(), u"machine");
  EXPECT_EQ(TWinFaxInfo().GetBillingCodes().size(), 2u);
  version.writeString(u"MajorVersion", u"8");
  EXPECT_ANY_THROW(TWinFaxInfo().GetCSID());
  EXPECT_EQ(WinFaxErrorText(16), u"Number too long.");
  EXPECT_EQ(WinFaxErrorText(17), u"");
}

}  // namespace
}  // namespace qdx::fax::test
