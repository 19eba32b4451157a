#include "fax/winfaxservice/fax_service_ui.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>

#include "fax/common/fax_errors.h"
#include "fax/common/fax_options.h"
#include "fax/common/fax_program.h"
#include "fax/common/job_options_dialog.h"
#include "fax/winfaxservice/fax_service_util.h"
#include "platform/base/case_map.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "shared/translator.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx::fax {
namespace {

namespace fs = std::filesystem;

// The first letter in upper case in any script ("état" -> "État"); a letter outside
// the Basic Multilingual Plane is one character of two units.
WideString capitalized(const WideString& text) {
  if (text.empty()) return text;
  const std::size_t first = text.size() > 1 && text[0] >= 0xD800 && text[0] <= 0xDBFF &&
                                    text[1] >= 0xDC00 && text[1] <= 0xDFFF
                                ? 2
                                : 1;
  return toUpper(WideStringView(text).substr(0, first)) + text.substr(first);
}

// Only files count: a folder named like a cover page is no page.
void addFolder(std::vector<ComPtr<faxw::IFaxCoverPage>>& pages, const WideString& folder,
               bool personal) {
  if (folder.empty()) return;  // not set: nothing to search, rather than the root folder
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(utf16ToUtf8(folder)), ec)) {
    std::error_code typeError;
    if (entry.is_regular_file(typeError) &&
        SameText(utf8ToUtf16(entry.path().extension().string()), u".cov"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const WideString name = utf8ToUtf16(file.stem().string());
    const WideString title =
        personal ? WideFormat(u"%s (%s)", {name, TranslateToWide("Personal")}) : name;
    const WideString path = folder + utf8ToUtf16(file.filename().string());
    pages.push_back(makeObject<TFaxCoverPage>(path, path, capitalized(title)));
  }
}

QString qtText(const char* english) {
  return QString::fromStdU16String(TranslateToWide(english));
}

}  // namespace

ComPtr<faxw::IFaxCoverPages> MakeFaxServiceCoverPages() {
  std::vector<ComPtr<faxw::IFaxCoverPage>> pages;
  addFolder(pages, GetCommonCoverPageDir(), false);
  if (!IsServerCoverPageOnly()) addFolder(pages, GetPersonalCoverPageDir(), true);
  return makeObject<TFaxCoverPageList>(std::move(pages), false, nullptr);
}

// ---- TFaxUI ----------------------------------------------------------------------

const com::DispatchMap<TFaxUI>& TFaxUI::dispatchMap() {
  static const com::DispatchMap<TFaxUI> map{
      QDX_DISP_METHOD(TFaxUI, EditCoverPage),     QDX_DISP_METHOD(TFaxUI, RunFaxApp),
      QDX_DISP_METHOD(TFaxUI, RunFaxConfig),      QDX_DISP_METHOD(TFaxUI, ShowJobOptions),
      QDX_DISP_METHOD(TFaxUI, ShowAdminSettings), QDX_DISP_METHOD(TFaxUI, ShowUserSettings)};
  return map;
}

HRESULT TFaxUI::EditCoverPage(BSTR fileName) {
  return guarded([&] {
    const std::u16string name = Bstr::copyOf(fileName).str();
    std::u16string why;
    if (!StartFaxProgram(GetCoverPageEditor(), {name}, &why))
      RaiseFaxError(kMsgEditCoverPage, feEditCoverPage, {name, why});
  });
}

HRESULT TFaxUI::RunFaxApp() {
  return guarded([&] {
    std::u16string why;
    if (!StartFaxProgram(GetFaxConsoleCommand(), {}, &why))
      RaiseFaxError("Unable to run the Fax Console. %s.", feRunFaxApp, {why});
  });
}

HRESULT TFaxUI::RunFaxConfig() {
  return guarded([&] { RaiseFaxError(kMsgRunFaxConfig, feUnsupported); });
}

HRESULT TFaxUI::ShowJobOptions(LONG ownerWnd, BSTR* jobOptions, LONG* result) {
  return guarded(
      [&] { return ShowJobOptionsDialog<TFormFaxOptions>(ownerWnd, jobOptions, result); });
}

HRESULT TFaxUI::ShowAdminSettings(LONG, BSTR*, LONG*) {
  return guarded([&] { RaiseFaxError(kMsgShowAdminSettings, feUnsupported); });
}

HRESULT TFaxUI::ShowUserSettings(LONG, BSTR, BSTR*, LONG*) {
  return guarded([&] { RaiseFaxError(kMsgShowUserSettings, feUnsupported); });
}

// ---- TFormFaxOptions -------------------------------------------------------------

TFormFaxOptions::TFormFaxOptions(QWidget* parent) : TQdxDialog(parent) {
  setObjectName(u"FormFaxOptions"_qs);
  setWindowTitle(qtText("Delivery Options"));
  setFixedSize(329, 137);
  auto* pages = new QTabWidget(this);
  pages->setObjectName(u"PageControlOptions"_qs);
  pages->setGeometry(8, 8, 313, 90);
  auto* tab = new QWidget;
  tab->setObjectName(u"TabSheetOptions"_qs);
  pages->addTab(tab, qtText("General"));
  auto* labelDeliver = new QLabel(qtText("&Deliver:"), tab);
  labelDeliver->setObjectName(u"LabelDeliver"_qs);
  labelDeliver->move(8, 12);
  m_deliver = new QComboBox(tab);
  m_deliver->setObjectName(u"ComboBoxDeliver"_qs);
  m_deliver->setGeometry(77, 8, 220, 21);
  m_deliver->addItems({qtText("As soon as possible"), qtText("When discount rates apply")});
  labelDeliver->setBuddy(m_deliver);
  auto* labelBilling = new QLabel(qtText("&Billing code:"), tab);
  labelBilling->setObjectName(u"LabelBillingCode"_qs);
  labelBilling->move(8, 36);
  m_billingCode = new QLineEdit(tab);
  m_billingCode->setObjectName(u"EditBillingCode"_qs);
  m_billingCode->setGeometry(77, 32, 220, 21);
  labelBilling->setBuddy(m_billingCode);
  auto* ok = new QPushButton(qtText("&OK"), this);
  ok->setObjectName(u"BTN_OK"_qs);
  ok->setGeometry(162, 105, 75, 25);
  ok->setDefault(true);
  auto* cancel = new QPushButton(qtText("&Cancel"), this);
  cancel->setObjectName(u"BTN_CANCEL"_qs);
  cancel->setGeometry(246, 105, 75, 25);
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  m_deliver->setCurrentIndex(0);
  m_billingCode->setText(QString::fromStdU16String(GetUserBillingCode()));
  m_deliver->setFocus();
}

WideString TFormFaxOptions::GetOptionsXML() const {
  TFaxOptions options;
  options.FaxDelivery = m_deliver->currentIndex() == 1 ? 2 : 0;
  options.FaxBillingCode = m_billingCode->text().toStdU16String();
  options.FaxDate = nowAsDate();
  return options.GetXML();
}

void TFormFaxOptions::SetOptionsXML(const WideString& text) {
  if (text.empty()) return;
  TFaxOptions options;
  options.SetXML(text);
  if (options.FaxDelivery == 0) m_deliver->setCurrentIndex(0);
  if (options.FaxDelivery == 2) m_deliver->setCurrentIndex(1);
  m_billingCode->setText(QString::fromStdU16String(options.FaxBillingCode));
}

}  // namespace qdx::fax
