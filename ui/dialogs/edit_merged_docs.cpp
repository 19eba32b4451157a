#include "ui/dialogs/edit_merged_docs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

using namespace edit_merged_docs_msg;

constexpr int kHelpContext = 854;
constexpr int kColumnWidth = 123;

WideString textOf(enginew::IEditInfo* info,
                  HRESULT (STDMETHODCALLTYPE enginew::IEditInfo::*get)(BSTR*)) {
  BSTR value = nullptr;
  throwIfFailed((info->*get)(&value));
  WideString text = BstrText(value);
  SysFreeString(value);
  return text;
}

// Rows compare by the sort column's text, case-sensitively in the user's locale.
class TDocItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget()->sortColumn();
    return WideCompareStr(ws(text(column)), ws(other.text(column))) < 0;
  }
};

// The stored edit infos when the object answers the engine's collection; else none.
ComPtr<enginew::IEditInfos> editInfosOf(IDispatch* object) {
  ComPtr<enginew::IEditInfos> infos;
  if (FAILED(object->QueryInterface(enginew::IEditInfos::iid, infos.putVoid()))) return {};
  return infos;
}

}  // namespace

// --- The window --------------------------------------------------------------------------

TFEditMergedDocs::TFEditMergedDocs() : m_owner(this, u"TFEditMergedDocs") {
  setObjectName(QStringLiteral("TFEditMergedDocs"));
  setWindowTitle(QStringLiteral("Edit Merged Documents"));
  setProperty("helpContext", kHelpContext);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  m_instructions = NewLabel("lbInstructions", QString::fromUtf8(kInstructions));
  m_instructions->setWordWrap(true);
  layout->addWidget(m_instructions);

  auto* row = new QHBoxLayout;
  m_docs = NewNamed<QTreeWidget>("lvDocs");
  m_docs->setColumnCount(3);
  m_docs->setHeaderLabels(
      {QStringLiteral("First Name"), QStringLiteral("Last Name"), QStringLiteral("Account")});
  for (int c = 0; c < 3; ++c) m_docs->setColumnWidth(c, kColumnWidth);
  m_docs->setRootIsDecorated(false);
  m_docs->setSelectionMode(QAbstractItemView::SingleSelection);
  m_docs->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_docs->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_docs->header()->setSectionsClickable(true);
  m_docs->setMinimumSize(3 * kColumnWidth + 8, 200);
  row->addWidget(m_docs, 1);

  auto* buttons = new QVBoxLayout;
  auto* open = NewNamedButton(QStringLiteral("&Open"), QStringLiteral("cmdOpen"));
  auto* doneButton = NewNamedButton(QStringLiteral("&Done"), QStringLiteral("cmdDone"));
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("cmdCancel"));
  open->setDefault(true);
  buttons->addWidget(open);
  buttons->addWidget(doneButton);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row, 1);

  connect(open, &QPushButton::clicked, this, [this] { cmdOpenClick(); });
  connect(m_docs, &QTreeWidget::itemDoubleClicked, this, [this] { cmdOpenClick(); });
  connect(doneButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_docs->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { lvDocsColumnClick(column); });

  EditDocumentHook = [](TFormTemplates& manager, enginew::IEditInfo* editInfo, int outputType) {
    manager.EditDocumentByStream(editInfo, idtEditAfter, outputType);
  };
  TQDXTranslatorBase(this).TranslateForm();
}

TFEditMergedDocs::~TFEditMergedDocs() = default;

void TFEditMergedDocs::SetOutputTo(int value) {
  m_outputTo = value;
  m_instructions->setText(tx(kInstructionsProcessed));
}

void TFEditMergedDocs::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (event->spontaneous()) return;
  try {
    RebuildList();
  } catch (const std::exception& E) {
    WideMessageDlg(ExceptionMessageText(E), mtError, {mbOK});
  }
}

void TFEditMergedDocs::RebuildList() {
  if (!EditInfos) return;
  m_docs->setUpdatesEnabled(false);
  m_docs->clear();
  LONG count = 0;
  throwIfFailed(EditInfos->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<enginew::IEditInfo> info;
    throwIfFailed(EditInfos->get_Item(i, info.put()));
    if (!info) continue;
    auto* item = new TDocItem(m_docs);
    item->setText(0, qs(textOf(info.get(), &enginew::IEditInfo::get_FirstName)));
    item->setText(1, qs(textOf(info.get(), &enginew::IEditInfo::get_LastName)));
    item->setText(2, qs(textOf(info.get(), &enginew::IEditInfo::get_Account)));
    item->setData(0, FileNameRole, qs(textOf(info.get(), &enginew::IEditInfo::get_FileName)));
    item->setData(0, EntityIDRole, qs(textOf(info.get(), &enginew::IEditInfo::get_EntityID)));
    item->setData(0, EditInfoIndexRole, static_cast<int>(i));
  }
  m_docs->setUpdatesEnabled(true);
  if (m_docs->topLevelItemCount() == 0) return;
  m_docs->setFocus();
  sortList();
  m_docs->setCurrentItem(m_docs->topLevelItem(0));
}

void TFEditMergedDocs::lvDocsColumnClick(int column) {
  m_sortColumn = column;
  m_sortAscending = !m_sortAscending;
  sortList();
}

void TFEditMergedDocs::sortList() {
  m_docs->sortItems(m_sortColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TFEditMergedDocs::cmdOpenClick() {
  QTreeWidgetItem* row = m_docs->currentItem();
  if (!row || !row->isSelected() || !EditInfos) return;
  try {
    // The row's own edit info: an entity id may stand for several documents.
    const LONG index = row->data(0, EditInfoIndexRole).toInt();
    LONG count = 0;
    throwIfFailed(EditInfos->get_Count(&count));
    if (index < 0 || index >= count) return;
    ComPtr<enginew::IEditInfo> info;
    throwIfFailed(EditInfos->get_Item(index, info.put()));
    if (!info) return;
    TFormTemplates manager(this);
    manager.Cookies = Cookies;
    manager.AttachmentPath = AttachmentPath;
    manager.TransportType = static_cast<TTransportType>(TransportType);
    manager.ConnectionString = ConnectionString;
    manager.LibraryPath = LibraryPath;
    manager.Password = Password;
    manager.UserID = UserID;
    manager.UserName = UserName;
    manager.SiteCode = SiteCode;
    manager.BaseKeyCode = BaseKeyCode;
    manager.Remote = Remote.vt == VT_BOOL ? Remote.toBool() : false;
    manager.EmailSystem = EmailSystem;
    EditDocumentHook(manager, info.get(), OutputType);
  } catch (const std::exception& E) {
    WideMessageDlg(ExceptionMessageText(E), mtError, {mbOK});
  }
}

// --- The COM object ----------------------------------------------------------------------

const TQuendrelComClass& TEditMergedDocs::Class() {
  return ComClassOf<TEditMergedDocs>("TEditMergedDocs");
}

const com::DispatchMap<TEditMergedDocs>& TEditMergedDocs::dispatchMap() {
  using T = TEditMergedDocs;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_METHOD(T, DestroyWindow),
      QDX_DISP_METHOD(T, Show),
      QDX_DISP_METHOD(T, ShowModal),
#define QDX_EDITMERGEDDOCS_PROPERTY_MAP(Name, id, Type, t) \
  QDX_DISP_GET(T, Name), QDX_DISP_PUT(T, Name),
      QDX_EDITMERGEDDOCS_PROPERTIES(QDX_EDITMERGEDDOCS_PROPERTY_MAP)
#undef QDX_EDITMERGEDDOCS_PROPERTY_MAP
          QDX_DISP_METHOD(T, AddCookie),
      QDX_DISP_METHOD(T, ClearCookies),
  };
  return map;
}

HRESULT TEditMergedDocs::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsLibraryOwner();
    // The window parents itself to the library-wide owner window.
    m_form.Create();
  });
}

HRESULT TEditMergedDocs::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TEditMergedDocs::Show() {
  return guarded([&] { m_form.Get().show(); });
}

HRESULT TEditMergedDocs::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    out(result) = guiw::resNone;
    *result = ShowModalResult(m_form.Get());
  });
}

HRESULT TEditMergedDocs::AddCookie(BSTR Name, BSTR Value) {
  return guarded([&] { m_form.Get().Cookies.Add(BstrText(Name), BstrText(Value)); });
}

HRESULT TEditMergedDocs::ClearCookies() {
  return guarded([&] { m_form.Get().Cookies.Clear(); });
}

// --- Properties --------------------------------------------------------------------------

HRESULT TEditMergedDocs::getText(BSTR* value, WideString TFEditMergedDocs::*field) {
  return guarded([&] { clearedText(value) = NewBstr(m_form.Get().*field); });
}

HRESULT TEditMergedDocs::putText(BSTR value, WideString TFEditMergedDocs::*field) {
  return guarded([&] { m_form.Get().*field = BstrText(value); });
}

#define QDX_EDITMERGEDDOCS_TEXT(Name)                \
  HRESULT TEditMergedDocs::get_##Name(BSTR* value) { \
    return getText(value, &TFEditMergedDocs::Name);  \
  }                                                  \
  HRESULT TEditMergedDocs::put_##Name(BSTR value) {  \
    return putText(value, &TFEditMergedDocs::Name);  \
  }
QDX_EDITMERGEDDOCS_TEXT(AttachmentPath)
QDX_EDITMERGEDDOCS_TEXT(ConnectionString)
QDX_EDITMERGEDDOCS_TEXT(LibraryPath)
QDX_EDITMERGEDDOCS_TEXT(Password)
QDX_EDITMERGEDDOCS_TEXT(UserID)
QDX_EDITMERGEDDOCS_TEXT(UserName)
QDX_EDITMERGEDDOCS_TEXT(SiteCode)
QDX_EDITMERGEDDOCS_TEXT(BaseKeyCode)
#undef QDX_EDITMERGEDDOCS_TEXT

HRESULT TEditMergedDocs::get_TransportType(guiw::TransportType* value) {
  return guarded(
      [&] { out(value) = static_cast<guiw::TransportType>(m_form.Get().TransportType); });
}

HRESULT TEditMergedDocs::put_TransportType(guiw::TransportType value) {
  return guarded([&] { m_form.Get().TransportType = static_cast<std::uint8_t>(value); });
}

HRESULT TEditMergedDocs::get_Remote(VARIANT* value) {
  return guarded([&] {
    out(value);
    Variant(m_form.Get().Remote).detach(value);
  });
}

HRESULT TEditMergedDocs::put_Remote(VARIANT value) {
  return guarded([&] { m_form.Get().Remote = Variant(value); });
}

HRESULT TEditMergedDocs::get_EmailSystem(guiw::EmailSystem* value) {
  return guarded([&] { out(value) = static_cast<guiw::EmailSystem>(m_form.Get().EmailSystem); });
}

HRESULT TEditMergedDocs::put_EmailSystem(guiw::EmailSystem value) {
  return guarded([&] { m_form.Get().EmailSystem = value; });
}

HRESULT TEditMergedDocs::get_EditInfos(IDispatch** value) {
  return guarded([&] {
    out(value) = nullptr;
    const ComPtr<enginew::IEditInfos>& infos = m_form.Get().EditInfos;
    if (!infos) return;
    infos->AddRef();
    *value = infos.get();
  });
}

HRESULT TEditMergedDocs::put_EditInfos(IDispatch* value) {
  return guarded([&] {
    TFEditMergedDocs& form = m_form.Get();
    if (!value) throw ComError(E_POINTER);
    // An object that is no edit-info list is let by: nothing to store.
    if (ComPtr<enginew::IEditInfos> infos = editInfosOf(value)) form.EditInfos = std::move(infos);
  });
}

HRESULT TEditMergedDocs::get_OleVariantEditInfos(VARIANT* value) {
  return guarded([&] {
    out(value);
    const ComPtr<enginew::IEditInfos>& infos = m_form.Get().EditInfos;
    Variant(static_cast<IDispatch*>(infos.get())).detach(value);
  });
}

HRESULT TEditMergedDocs::put_OleVariantEditInfos(VARIANT value) {
  return guarded([&] {
    TFEditMergedDocs& form = m_form.Get();
    if (value.vt != VT_DISPATCH) return;
    if (!value.pdispVal) throw ComError(E_POINTER);
    if (ComPtr<enginew::IEditInfos> infos = editInfosOf(value.pdispVal))
      form.EditInfos = std::move(infos);
  });
}

HRESULT TEditMergedDocs::get_OutputType(guiw::cOutputType* value) {
  return guarded([&] { out(value) = static_cast<guiw::cOutputType>(m_form.Get().OutputType); });
}

HRESULT TEditMergedDocs::put_OutputType(guiw::cOutputType value) {
  return guarded([&] { m_form.Get().OutputType = value; });
}

HRESULT TEditMergedDocs::get_OwnerWnd(LONG* value) {
  return guarded([&] { out(value) = HandleToLong(LibraryOwnerWnd()); });
}

HRESULT TEditMergedDocs::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TEditMergedDocs::get_OutputTo(guiw::cOutputTo* value) {
  return guarded([&] { out(value) = static_cast<guiw::cOutputTo>(m_form.Get().OutputTo()); });
}

HRESULT TEditMergedDocs::put_OutputTo(guiw::cOutputTo value) {
  return guarded([&] { m_form.Get().SetOutputTo(value); });
}

}  // namespace qdx
