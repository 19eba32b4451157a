#include "ui/templates/fields/field_editor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "shared/form_translator.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/fields/field_editor_pages.h"
#include "ui/templates/fields/field_editor_values.h"
#include "ui/templates/fields/merge_field_list.h"

namespace qdx {

using namespace field_editor_parts;

namespace {

constexpr int kHelpContext = 900;
constexpr int kWordMergeField = 59;
constexpr char16_t kWrittenVersion[] = u"6.2";
constexpr char kDumpFolder[] = "XML Merge Fields";
constexpr char kDumpRefused[] = "The XML of the merge fields was not written. %s";

WideString newFieldCode(WideStringView caption, WideStringView name, WideStringView parameters) {
  return u"\"" + WideString(caption) +
         u"\" <QDXMergeField new=\"true\" source=\"QDXSPECIAL\" name=\"" + WideString(name) +
         u"\" calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"" +
         kWrittenVersion + u"\">" + WideString(parameters) + u"</QDXMergeField>";
}

ComPtr<IDispatch> insertField(const ComPtr<IDispatch>& document, WideStringView text) {
  const LateBound doc(document);
  const Variant range = doc.object(u"Application").object(u"Selection").get(u"Range");
  LateBound(range).call(u"Collapse", {Variant(0)});  // wdCollapseEnd
  return doc.object(u"Fields")
      .call(u"Add", {range, Variant(kWordMergeField), Variant(WideString(text)), Variant(false)})
      .toDispatch();
}

}  // namespace

TFormFieldEditor::TFormFieldEditor(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormFieldEditor"));
  setWindowTitle(QStringLiteral("Ombrex CRM Mail Merge Field Editor"));
  setProperty("helpContext", kHelpContext);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  auto* left = new QWidget;
  buildList(left);
  m_pages = NewNamed<QStackedWidget>("pcFieldTypes");
  m_fieldPages = std::make_unique<TFieldEditorPages>(TFieldEditorContext{
      *this, *m_pages, m_fields, m_current, MainTable, [this] { userChange(); }});

  m_ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  m_cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  m_apply = NewNamedButton(QStringLiteral("&Apply"), QStringLiteral("btnApply"));
  m_help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  m_ok->setDefault(true);
  m_apply->setEnabled(false);
  connect(m_ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(m_apply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  connect(m_help, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  auto* buttons = NewButtonRow({m_ok, m_cancel, m_apply, m_help});

  auto* right = new QVBoxLayout;
  right->addWidget(m_pages, 1);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(left);
  layout->addLayout(right, 1);

  TQDXTranslatorBase(this).TranslateForm();
  auto* dump = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
  connect(dump, &QShortcut::activated, this, [this] { SaveFieldsXMLClick(); });

  m_fieldPages->ConnectChanges();
  m_pages->setCurrentIndex(kBlankPage);
  setFixedSize(sizeHint().expandedTo(QSize(760, 470)));
}

TFormFieldEditor::~TFormFieldEditor() = default;

void TFormFieldEditor::buildList(QWidget* panel) {
  m_remove = NewNamed<QToolButton>("btnRemove");
  m_remove->setText(QStringLiteral("Remove From Template"));
  m_remove->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_remove->setEnabled(false);
  connect(m_remove, &QToolButton::clicked, this, [this] { btnRemoveClick(); });

  m_list = NewNamed<QTreeWidget>("lvFields");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setAllColumnsShowFocus(true);
  m_list->setHeaderLabels(
      {QStringLiteral("Field"), QStringLiteral("Type"), QStringLiteral("Position")});
  m_list->setColumnWidth(0, 106);
  m_list->setColumnWidth(1, 100);
  m_list->setColumnWidth(2, 75);
  m_list->header()->setSectionsClickable(true);
  m_list->header()->setSortIndicatorShown(false);
  m_list->setFixedWidth(106 + 100 + 75 + 6);
  connect(m_list, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* next, QTreeWidgetItem* previous) {
            selectionChanging(next, previous);
          });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { lvFieldsDblClick(); });
  connect(m_list->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { headerClicked(column); });

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_remove, 0, Qt::AlignLeft);
  layout->addWidget(m_list, 1);
}

// ---- change tracking ------------------------------------------------------------

void TFormFieldEditor::userChange() {
  if (m_fieldPages->Loading() || m_applying || !m_current) return;
  m_current->Modified = true;
  setPending(true);
}

void TFormFieldEditor::setPending(bool on) {
  m_pending = on;
  m_apply->setEnabled(on);
}

// ---- the list -------------------------------------------------------------------

void TFormFieldEditor::FillListView() {
  {
    const QSignalBlocker block(m_list);
    ::qdx::FillListView(m_fields, *m_list);
  }
  sortList();
  showField(MergeFieldOfListItem(m_list->currentItem()));
}

void TFormFieldEditor::selectionChanging(QTreeWidgetItem* next, QTreeWidgetItem* previous) {
  TQDXMergeField* field = MergeFieldOfListItem(next);
  if (m_closing || (field && field == m_current)) return;
  if (m_current && previous && MergeFieldOfListItem(previous) == m_current &&
      !allowSelectionChange()) {
    // The current row stays: put the selection back without asking again.
    const QSignalBlocker block(m_list);
    m_list->setCurrentItem(previous);
    previous->setSelected(true);
    return;
  }
  showField(field);
}

bool TFormFieldEditor::allowSelectionChange() {
  if (!m_pending || m_list->topLevelItemCount() <= 1) return true;
  if (m_refuseNext) {
    m_refuseNext = false;
    return false;
  }
  const WideString question = TranslateFmtToWide(
      "You have modified one or more properties of the \"%s\" field. Do you want to save your "
      "changes?",
      {m_current->Caption});
  switch (MessageBoxW(nullptr, question.c_str(), u"", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      if (ApplyChanges()) return true;
      m_refuseNext = true;
      return false;
    case IDNO:
      setPending(false);
      return true;
    default:
      m_refuseNext = true;
      return false;
  }
}

void TFormFieldEditor::showField(TQDXMergeField* field) {
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  m_current = field;
  if (field) {
    m_anySelected = true;
    if (field->WordField) field->SelectWordField();
    showPageOf(field);
    try {
      m_fieldPages->Load(*field);
    } catch (...) {
      setUpdatesEnabled(updates);
      throw;
    }
    if (!m_firstSelection) {
      m_firstSelection = true;
      setPending(false);
    }
  } else if (!(m_anySelected && m_fields.Count() == 1)) {
    m_pages->setCurrentIndex(kBlankPage);
  }
  m_remove->setEnabled(m_list->currentItem() != nullptr);
  setUpdatesEnabled(updates);
}

void TFormFieldEditor::showPageOf(const TQDXMergeField* field) {
  m_pages->setCurrentIndex(field ? static_cast<int>(field->Type_) : kBlankPage);
}

void TFormFieldEditor::headerClicked(int column) {
  m_sortColumn = column;
  m_sortAscending = !m_sortAscending;
  sortList();
}

void TFormFieldEditor::sortList() {
  const QSignalBlocker block(m_list);
  QTreeWidgetItem* current = m_list->currentItem();
  std::vector<QTreeWidgetItem*> rows;
  while (m_list->topLevelItemCount() > 0) rows.push_back(m_list->takeTopLevelItem(0));
  const int column = m_sortColumn;
  const bool ascending = m_sortAscending;
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int order = column == 2 ? a->text(2).toInt() - b->text(2).toInt()
                                  : QString::compare(a->text(column), b->text(column));
    return ascending ? order < 0 : order > 0;
  });
  for (QTreeWidgetItem* row : rows) m_list->addTopLevelItem(row);
  if (current) {
    m_list->setCurrentItem(current);
    current->setSelected(true);
  }
}

// ---- applying -------------------------------------------------------------------

bool TFormFieldEditor::ApplyChanges() {
  if (!m_current) return false;
  m_applying = true;
  bool saved = false;
  try {
    saved = m_fieldPages->Save(*m_current);
  } catch (...) {
    m_applying = false;
    throw;
  }
  m_applying = false;
  if (!saved) return false;
  setPending(false);
  if (QTreeWidgetItem* row = m_current->ListItem; row && ws(row->text(0)) != m_current->Caption) {
    row->setText(0, qs(m_current->Caption));
    sortList();
  }
  return true;
}

// ---- commands -----------------------------------------------------------------------

void TFormFieldEditor::btnApplyClick() {
  ApplyChanges();
}

void TFormFieldEditor::btnOKClick() {
  // An apply that fails keeps the dialog open: closing would lose the user's other
  // changes to the field. E-mail options never save and must not hold the dialog.
  if (m_current && m_current->Modified && !ApplyChanges() &&
      m_current->Type_ != ftSpecialEmailOptions)
    return;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_list->topLevelItem(i);
    const TQDXMergeField* field = MergeFieldOfListItem(row);
    if (!field || field->Type_ != ftSpecialSQL) continue;
    const WideString sql = WideTrim(valueOf(*field, u"SQL"));
    const char* problem = nullptr;
    if (sql.empty())
      problem = "There is one or more Ombrex CRM SQL field where the SQL has not been defined.";
    else if (!WideUpperCase(sql).starts_with(u"SELECT"))
      problem =
          "There is one or more Ombrex CRM SQL field where something other than a SELECT "
          "statement has been used.";
    if (!problem) continue;
    errorBox(TranslateToWide(problem));
    m_list->setFocus();
    if (!m_pending) {
      m_list->setCurrentItem(row);
      row->setSelected(true);
    }
    return;
  }
  m_fields.UpdateModifiedFields();
  m_fields.DeleteMarkedFields();
  m_closing = true;
  accept();
}

void TFormFieldEditor::btnCancelClick() {
  m_fields.DeleteNewFields();
  m_closing = true;
  reject();
}

void TFormFieldEditor::btnRemoveClick() {
  QTreeWidgetItem* row = m_list->currentItem();
  TQDXMergeField* field = MergeFieldOfListItem(row);
  if (!field) return;
  if (MessageBoxW(nullptr, TranslateToWide("Are you sure you want to remove this field?").c_str(),
                  u"", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  field->MarkedForDeletion = true;
  field->ListItem = nullptr;
  // The removed field's pending change goes with it.
  m_current = nullptr;
  setPending(false);
  delete row;
  if (QTreeWidgetItem* next = m_list->currentItem()) {
    next->setSelected(true);
    if (MergeFieldOfListItem(next) != m_current) showField(MergeFieldOfListItem(next));
  } else {
    m_pages->setCurrentIndex(kBlankPage);
  }
  m_remove->setEnabled(m_list->currentItem() != nullptr);
}

void TFormFieldEditor::btnHelpClick() {
  ShowHelpFor(this, kHelpContext);
}

void TFormFieldEditor::lvFieldsDblClick() {
  switch (m_pages->currentIndex()) {
    case ftRegular:
      m_fieldPages->EditIdentifier();
      break;
    case ftSpecialSQL:
      m_fieldPages->EditSql();
      break;
    case ftSpecialOppProductTable:
      m_fieldPages->EditColumns(false, false);
      break;
    default:
      break;
  }
}

void TFormFieldEditor::SaveFieldsXMLClick() {
  // The user's own temporary folder, and never a link at the dump folder's name: in a
  // folder others may write to, another account would choose where the files go.
  std::filesystem::path folder;
  try {
    folder = FolderHandle::below(pathFromWide(GetMailMergeTempPath()), kDumpFolder).path();
  } catch (const std::system_error& e) {
    errorBox(TranslateFmtToWide(kDumpRefused, {utf8ToUtf16(e.what())}));
    return;
  }
  m_fields.SaveFieldsXML(folder);
  const WideString question = TranslateFmtToWide(
      "The XML for all merge fields was placed into \"%s\". Do you want to view the files now?",
      {wideFromPath(folder / "")});
  if (MessageBoxW(nullptr, question.c_str(), u"", MB_YESNO | MB_ICONQUESTION) == IDYES)
    WideShellExecute(nullptr, u"open", wideFromPath(folder), u"", u"", 1);
}

// ---- events ---------------------------------------------------------------------------

void TFormFieldEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  m_firstSelection = false;
  m_closing = false;
  setPending(false);
}

void TFormFieldEditor::closeEvent(QCloseEvent* event) {
  m_closing = true;
  QDialog::closeEvent(event);
}

void TFormFieldEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    btnCancelClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- new special fields ----------------------------------------------------------------

ComPtr<IDispatch> TFormFieldEditor::InsertOppProductTableField(const ComPtr<IDispatch>& document) {
  return insertField(document, newFieldCode(u"New Quendrel Opportunity Product Field",
                                            u"QDXSPECIAL_OPPPRODUCTTABLE", u""));
}

ComPtr<IDispatch> TFormFieldEditor::InsertSQLField(const ComPtr<IDispatch>& document,
                                                   int formatAs) {
  return insertField(document, newFieldCode(u"New Quendrel SQL Field", u"QDXSPECIAL_SQL",
                                            u"<Parameters><Parameter name=\"FormatAs\">" +
                                                utf8ToUtf16(std::to_string(formatAs)) +
                                                u"</Parameter></Parameters>"));
}

ComPtr<IDispatch> TFormFieldEditor::InsertCustomField(const ComPtr<IDispatch>& document) {
  return insertField(document, newFieldCode(u"New Quendrel Custom Field", u"QDXSPECIAL_CUSTOM",
                                            u"<Parameters><Parameter name=\"FieldName\"><![CDATA["
                                            u"New Quendrel Custom Field]]></Parameter></"
                                            u"Parameters>"));
}

}  // namespace qdx
