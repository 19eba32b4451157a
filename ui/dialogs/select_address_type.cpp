#include "ui/dialogs/select_address_type.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "shared/browser_window.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/pick_list.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

constexpr char16_t kAddressPickList[] = u"Address Description (Contact)";
constexpr char kSelectAnAddressType[] = "Please select an address type.";

}  // namespace

TmmSelectAddressType::TmmSelectAddressType(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("mmSelectAddressType"));
  setWindowTitle(QStringLiteral("Select Type of Address"));
  setProperty("helpContext", 840);
  // Help is the one title-bar button: there is no way out but OK.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowContextHelpButtonHint |
                 Qt::CustomizeWindowHint);
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral(
      "This document template requires you to select the address to be used when performing a "
      "mail merge.  Please select the address below:"));
  text->setWordWrap(true);
  layout->addWidget(text);
  m_rbPrimary = NewRadioButton("rbPrimary", QStringLiteral("Contact's primary address"));
  m_rbShip = NewRadioButton("rbShip", QStringLiteral("Contact's shipping address"));
  m_rbOther = NewRadioButton("rbOther", QStringLiteral("Other address"));
  m_ebOther = NewButtonEdit("ebOther", gtElipses);
  m_ebOther->setReadOnly(true);
  layout->addWidget(m_rbPrimary);
  layout->addWidget(m_rbShip);
  auto* other = new QHBoxLayout;
  other->addWidget(m_rbOther);
  other->addWidget(m_ebOther, 1);
  layout->addLayout(other);
  m_cmdOk = NewNamedButton(QStringLiteral("OK"), QStringLiteral("cmdOk"));
  m_cmdOk->setAutoDefault(false);
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
  help->setAutoDefault(false);
  ConnectHelpButton(help, this);
  layout->addLayout(NewButtonRow({m_cmdOk, help}));
  resize(420, 200);

  m_rbPrimary->setChecked(true);
  m_ebOther->setEnabled(false);
  for (QRadioButton* button : {m_rbPrimary, m_rbShip, m_rbOther})
    connect(button, &QRadioButton::clicked, this, [this] { UpdateControls(); });
  connect(m_ebOther, &QLineEdit::textChanged, this,
          [this] { m_cmdOk->setEnabled(!m_rbOther->isChecked() || HasOtherText()); });
  m_ebOther->OnButtonClick = [this](TButtonEdit*) { ebOtherButtonClick(); };
  m_ebOther->installEventFilter(this);
  connect(m_cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
}

bool TmmSelectAddressType::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ebOther && event->type() == QEvent::MouseButtonDblClick &&
      m_ebOther->isEnabled()) {
    ebOtherButtonClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TmmSelectAddressType::HasOtherText() const {
  return !m_ebOther->text().trimmed().isEmpty();
}

void TmmSelectAddressType::UpdateControls() {
  m_ebOther->setEnabled(m_rbOther->isChecked());
  m_cmdOk->setEnabled(!m_rbOther->isChecked() || HasOtherText());
}

guiw::AddressSelectType TmmSelectAddressType::SelectedAddressType() const {
  if (m_rbShip->isChecked()) return guiw::astShip;
  if (m_rbOther->isChecked()) return guiw::astOther;
  return guiw::astPrimary;
}

void TmmSelectAddressType::ebOtherButtonClick() {
  TFormPickList pickList;
  // Over this window rather than the owner window, which this one covers.
  pickList.setParent(this, pickList.windowFlags());
  pickList.setWindowTitle(qs(kAddressPickList));
  pickList.SetTransportType(static_cast<TTransportType>(TransportType));
  pickList.SetConnectionString(ConnectionString);
  pickList.Cookies = Cookies;
  pickList.Password = Password;
  pickList.UserID = UserID;
  pickList.LoadPickList(kAddressPickList, UserID, m_otherRow);
  if (ShowModalFix(pickList) != mrOk) return;
  m_otherRow = pickList.SelectedIndex();
  m_ebOther->setText(qs(pickList.SelectedText()));
  m_otherAddressText = pickList.SelectedText();
  m_otherAddressID = pickList.SelectedIndex();
}

void TmmSelectAddressType::cmdOkClick() {
  if (m_rbOther->isChecked() && !HasOtherText()) {
    MessageDlgCentered(qtWindowHandle(this), true, mrOk, 0, {mbOK}, mtInformation,
                       TranslateToWide(kSelectAnAddressType), TranslateToWide("Information"));
    return;
  }
  // Closes a window shown without modality as well.
  done(mrOk);
}

void TmmSelectAddressType::reject() {
  // No Cancel button: Esc does not close the window.
}

const TQuendrelComClass& TSelectAddressType::Class() {
  return ComClassOf<TSelectAddressType>("TSelectAddressType");
}

const com::DispatchMap<TSelectAddressType>& TSelectAddressType::dispatchMap() {
  using T = TSelectAddressType;
  static const com::DispatchMap<T> map{
      QDX_DISP_GET(T, SelectedAddressType),
      QDX_DISP_METHOD(T, Show),
      QDX_DISP_METHOD(T, ShowModal),
      QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_GET(T, OwnerWnd),
      QDX_DISP_PUT(T, OwnerWnd),
      QDX_DISP_METHOD(T, DestroyWindow),
      QDX_DISP_GET(T, Password),
      QDX_DISP_PUT(T, Password),
      QDX_DISP_GET(T, TransportType),
      QDX_DISP_PUT(T, TransportType),
      QDX_DISP_GET(T, UserID),
      QDX_DISP_PUT(T, UserID),
      QDX_DISP_GET(T, UserName),
      QDX_DISP_PUT(T, UserName),
      QDX_DISP_GET(T, ConnectionString),
      QDX_DISP_PUT(T, ConnectionString),
      QDX_DISP_GET(T, OtherAddressText),
      QDX_DISP_GET(T, OtherAddressID),
      QDX_DISP_METHOD(T, AddCookie),
      QDX_DISP_METHOD(T, ClearCookies),
  };
  return map;
}

HRESULT TSelectAddressType::get_SelectedAddressType(guiw::AddressSelectType* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = m_form.Get().SelectedAddressType();
  });
}

HRESULT TSelectAddressType::Show() {
  return guarded([&] { showLaidOut(m_form.Get()); });
}

HRESULT TSelectAddressType::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    *result = ShowModalResult(m_form.Get());
  });
}

HRESULT TSelectAddressType::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsLibraryOwner();
    // Parented to the host window whatever OwnerWnd says.
    m_form.Create(ParentWidgetOf(OwnerWindow()));
  });
}

HRESULT TSelectAddressType::get_OwnerWnd(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = HandleToLong(LibraryOwnerWnd());
  });
}

HRESULT TSelectAddressType::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TSelectAddressType::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TSelectAddressType::getText(BSTR* value, std::u16string TmmSelectAddressType::*field) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().*field);
  });
}

HRESULT TSelectAddressType::putText(BSTR value, std::u16string TmmSelectAddressType::*field) {
  return guarded([&] { m_form.Get().*field = BstrText(value); });
}

HRESULT TSelectAddressType::get_Password(BSTR* value) {
  return getText(value, &TmmSelectAddressType::Password);
}
HRESULT TSelectAddressType::put_Password(BSTR value) {
  return putText(value, &TmmSelectAddressType::Password);
}
HRESULT TSelectAddressType::get_UserID(BSTR* value) {
  return getText(value, &TmmSelectAddressType::UserID);
}
HRESULT TSelectAddressType::put_UserID(BSTR value) {
  return putText(value, &TmmSelectAddressType::UserID);
}
HRESULT TSelectAddressType::get_UserName(BSTR* value) {
  return getText(value, &TmmSelectAddressType::UserName);
}
HRESULT TSelectAddressType::put_UserName(BSTR value) {
  return putText(value, &TmmSelectAddressType::UserName);
}
HRESULT TSelectAddressType::get_ConnectionString(BSTR* value) {
  return getText(value, &TmmSelectAddressType::ConnectionString);
}
HRESULT TSelectAddressType::put_ConnectionString(BSTR value) {
  return putText(value, &TmmSelectAddressType::ConnectionString);
}

HRESULT TSelectAddressType::get_TransportType(guiw::TransportType* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = m_form.Get().TransportType;
  });
}

HRESULT TSelectAddressType::put_TransportType(guiw::TransportType value) {
  return guarded([&] { m_form.Get().TransportType = value; });
}

HRESULT TSelectAddressType::get_OtherAddressText(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().OtherAddressText());
  });
}

HRESULT TSelectAddressType::get_OtherAddressID(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    const TmmSelectAddressType& form = m_form.Get();
    *value = form.SelectedAddressType() == guiw::astOther ? form.OtherAddressID() : -1;
  });
}

HRESULT TSelectAddressType::AddCookie(BSTR name, BSTR value) {
  return guarded([&] { m_form.Get().Cookies.Add(BstrText(name), BstrText(value)); });
}

HRESULT TSelectAddressType::ClearCookies() {
  return guarded([&] { m_form.Get().Cookies.Clear(); });
}

}  // namespace qdx
