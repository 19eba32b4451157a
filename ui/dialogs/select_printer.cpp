#include "ui/dialogs/select_printer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win/printers.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

HWND g_selectPrinterOwnerWnd = nullptr;

}  // namespace

HWND SelectPrinterOwnerWnd() {
  return g_selectPrinterOwnerWnd;
}

TFormSelectPrinter::TFormSelectPrinter() {
  // Its own owner, not the library's.
  setParent(ParentWidgetOf(g_selectPrinterOwnerWnd), windowFlags());
  setObjectName(QStringLiteral("FormSelectPrinter"));
  setWindowTitle(QStringLiteral("Select Printer"));
  // No close button: the close command is not offered.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Printer:")));
  m_printers = NewNamed<QComboBox>("ComboBoxPrinters");
  m_printers->setEditable(false);
  m_printers->setMinimumWidth(260);
  row->addWidget(m_printers, 1);
  layout->addLayout(row);
  auto* ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("BTN_OK"));
  ok->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("cmdCancel"));
  layout->addLayout(NewButtonRow({ok, cancel}));
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  const std::vector<std::u16string> printers = installedPrinters();
  for (const std::u16string& name : printers) m_printers->addItem(qs(name));
  if (!printers.empty()) {
    const auto current = std::find(printers.begin(), printers.end(), defaultPrinterName());
    m_printers->setCurrentIndex(
        current == printers.end() ? 0 : static_cast<int>(current - printers.begin()));
  }
}

QString TFormSelectPrinter::SelectedPrinter() const {
  return m_printers->currentText();
}

void TFormSelectPrinter::closeEvent(QCloseEvent* event) {
  event->ignore();
}

const TQuendrelComClass& TSelectPrinter::Class() {
  return ComClassOf<TSelectPrinter>("TSelectPrinter");
}

const com::DispatchMap<TSelectPrinter>& TSelectPrinter::dispatchMap() {
  using T = TSelectPrinter;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, CreateWindow), QDX_DISP_METHOD(T, DestroyWindow),
      QDX_DISP_METHOD(T, ShowModal),    QDX_DISP_GET(T, SelectedPrinter),
      QDX_DISP_GET(T, Caption),         QDX_DISP_PUT(T, Caption),
  };
  return map;
}

HRESULT TSelectPrinter::CreateWindow(LONG ownerWnd) {
  (void)ownerWnd;  // the host window found at library load is the owner
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsOwner(g_selectPrinterOwnerWnd);
    m_form.Create();
  });
}

HRESULT TSelectPrinter::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TSelectPrinter::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    *result = ShowModalResult(m_form.Get());
  });
}

HRESULT TSelectPrinter::get_SelectedPrinter(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().SelectedPrinter().toStdU16String());
  });
}

HRESULT TSelectPrinter::get_Caption(BSTR* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = NewBstr(m_form.Get().windowTitle().toStdU16String());
  });
}

HRESULT TSelectPrinter::put_Caption(BSTR value) {
  return guarded([&] { m_form.Get().setWindowTitle(qs(BstrText(value))); });
}

}  // namespace qdx
