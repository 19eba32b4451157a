#include "ui/dialogs/lookup.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/win/message_box.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

constexpr char kProbeSQL[] = "SELECT ACCOUNT_UC FROM ACCOUNT WHERE 1=2";
constexpr int kColumnWidth = 150;
constexpr int kCurrencyColumn = 2;
// The id and name of a grid row, kept on its first cell.
constexpr int kIDRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;

// Opportunity amounts: the third column as a currency amount, later columns blank.
class TCurrencyDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& value, const QLocale&) const override {
    bool number = false;
    const double amount = value.toDouble(&number);
    if (!number) return {};
    return qs(WideFormat(u"%.2m", {amount}));
  }
};

class TBlankDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant&, const QLocale&) const override { return {}; }
};

}  // namespace

TLookupSearch BuildLookupSearch(WideStringView lookupSQL, int operatorIndex, WideStringView text) {
  const TLookupOperator& op = kLookupOperators[operatorIndex];
  TLookupSearch search;
  // A quote marks a name typed as it is written ("O'Brien"): searched as typed. It is
  // bound as a parameter, so it is never doubled. Any other text is folded here as
  // the CRM writes its upper-case columns, one character at a time ("weiß" is
  // "WEIß"), and compared as it is: SQL's UPPER maps "ß" to "SS", and on PostgreSQL
  // would also order the comparison by another collation than the column's.
  const bool asTyped = text.find(u'\'') != WideStringView::npos;
  search.Value = asTyped ? WideString(text) : WideUpperCase(text);
  WideString sqlOperator = utf8ToUtf16(op.Operator);
  if (sqlOperator == u"STARTING WITH") {
    sqlOperator = u"LIKE";
    search.Value += u'%';
  } else if (sqlOperator == u"LIKE") {
    search.Value = u"%" + search.Value + u"%";
  }
  search.SQL = WideFormat(lookupSQL, {sqlOperator, kReplaceParam});
  const WideString quoted = u"'" + WideString(kReplaceParam) + u"'";
  if (const auto at = search.SQL.find(quoted); at != WideString::npos)
    search.SQL.replace(at, quoted.size(), u"?");
  return search;
}

TLoaderQuery EntityIDQuery(WideStringView entityIDSQL, WideStringView id) {
  TLoaderQuery query{WideFormat(entityIDSQL, {kReplaceParam})};
  const WideString quoted = u"'" + WideString(kReplaceParam) + u"'";
  for (const WideString& marker : {quoted, WideString(kReplaceParam)}) {
    for (size_t at = query.SQL.find(marker); at != WideString::npos;
         at = query.SQL.find(marker, at + 1)) {
      query.SQL.replace(at, marker.size(), u"?");
      query.Values.emplace_back(id);
    }
  }
  return query;
}

TFormLookup::TFormLookup() : m_owner(this, u"TFormLookup") {
  setObjectName(QStringLiteral("TFormLookup"));
  setProperty("helpContext", 859);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  m_panelField = NewLabel("PanelField", QString());
  QFont bold = m_panelField->font();
  bold.setBold(true);
  m_panelField->setFont(bold);
  m_panelField->setFrameShape(QFrame::Panel);
  m_panelField->setFrameShadow(QFrame::Sunken);
  layout->addWidget(m_panelField);

  auto* searchRow = new QHBoxLayout;
  m_filter = NewNamed<QComboBox>("ComboBoxFilter");
  for (const TLookupOperator& op : kLookupOperators)
    m_filter->addItem(QString::fromLatin1(op.Text));
  m_filter->setCurrentIndex(0);
  m_edit = NewEdit("EditLookup");
  m_edit->installEventFilter(this);
  m_lookup = NewNamed<QToolButton>("BTN_LOOKUP");
  m_lookup->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  m_lookup->setToolTip(QStringLiteral("Search"));
  searchRow->addWidget(m_filter);
  searchRow->addWidget(m_edit, 1);
  searchRow->addWidget(m_lookup);
  layout->addLayout(searchRow);

  m_model = new QStandardItemModel(this);
  m_grid = NewNamed<QTableView>("DBGridLookup");
  m_grid->setModel(m_model);
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_grid->verticalHeader()->hide();
  m_grid->setMinimumSize(640, 220);
  layout->addWidget(m_grid, 1);

  m_ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("BTN_OK"));
  m_ok->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  ConnectHelpButton(help, this);
  layout->addLayout(NewButtonRow({m_ok, cancel, help}));
  m_status = NewStatusBar();
  layout->addWidget(m_status);
  layout->setContentsMargins(6, 6, 6, 0);

  connect(m_lookup, &QToolButton::clicked, this, [this] { RunSearch(); });
  connect(m_ok, &QPushButton::clicked, this, [this] {
    TakeSelection();
    done(mrOk);
  });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
    m_status->showMessage(m_model->rowCount() == 0
                              ? QString()
                              : m_model->index(index.row(), 0).data(kNameRole).toString());
  });
  connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    TakeSelection();
    done(mrOk);
  });

  m_query.CursorType = ado::adOpenStatic;
  m_query.LockType = ado::adLockBatchOptimistic;
  m_query.Prepared = false;
  TDataIsland& island = m_binding.Binder().DataIslands().Add();
  island.AutoBind = false;
  island.Query = &m_query;
  m_binding.HTTPTransport().OnDataAvailable = [this](TDataTransport*) { HTTPDataAvailable(); };
  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    HTTPException(E);
  };
  TQDXTranslatorBase(this).TranslateForm();
  if (m_binding.BoundToHTTP()) m_status->showMessage(tx(data_dialog_msg::kReady));
}

TFormLookup::~TFormLookup() = default;

void TFormLookup::SetLookupInfo(const TLookupInfo& info) {
  m_model->clear();
  m_tableName = info.GetTableDBName();
  const WideString table = WideUpperCase(m_tableName);
  if (table == u"ACCOUNT")
    m_opportunityDrawing = false;
  else if (table == u"OPPORTUNITY")
    m_opportunityDrawing = true;
  setWindowTitle(tx(info.GetLookupCaption()));
  m_panelField->setText(tx(info.GetSearchFieldDisplayName()));
  const TLookupColumns& columns = info.GetLookupColumns();
  QStringList titles;
  for (const TLookupColumn& column : columns) titles << tx(column.DisplayName);
  m_model->setHorizontalHeaderLabels(titles);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    m_grid->setColumnWidth(i, kColumnWidth);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    m_grid->setItemDelegateForColumn(i, nullptr);
  if (m_opportunityDrawing) {
    for (int i = kCurrencyColumn; i < static_cast<int>(columns.size()); ++i) {
      if (i == kCurrencyColumn)
        m_grid->setItemDelegateForColumn(i, new TCurrencyDelegate(m_grid));
      else
        m_grid->setItemDelegateForColumn(i, new TBlankDelegate(m_grid));
    }
  }
  m_columns.clear();
  for (const TLookupColumn& column : columns) m_columns.push_back(column.DBName);
  m_lookupSQL = info.GetLookupSQL();
  m_nameField = info.GetNameFieldDBName();
  m_idField = info.GetIDFieldDBName();
}

void TFormLookup::SetConnectionString(WideStringView text) {
  m_binding.SetConnectionString(text);
}

TFormLookup::TProbe TFormLookup::ProbeWideSearch() {
  TProbe probe;
  m_query.Close();
  m_query.Parameters.clear();
  m_probing = true;
  try {
    m_query.SQL = {utf8ToUtf16(kProbeSQL)};
    m_binding.Execute(Cookies);
    if (m_binding.BoundToHTTP()) m_binding.WaitForHTTP();
    if (const auto& rs = m_query.Recordset(); rs && rs->fields().Count() > 0) {
      const ado::Field& field = rs->field(0L);
      const auto type = field.Type();
      probe.Wide = type == ado::adVarWChar || type == ado::adWChar || type == ado::adLongVarWChar;
      probe.Size = static_cast<int>(field.DefinedSize());
    }
  } catch (const std::exception&) {
    // A table without the column, or no answer: the search goes as a narrow text.
    probe = {};
  }
  m_probing = false;
  m_query.Close();
  m_query.Parameters.clear();
  return probe;
}

void TFormLookup::RunSearch() {
  if (m_busy) return;
  m_status->clearMessage();
  const TProbe probe = ProbeWideSearch();
  m_query.Close();
  const TLookupSearch search =
      BuildLookupSearch(m_lookupSQL, std::max(0, m_filter->currentIndex()), ws(m_edit->text()));
  m_query.SQL = {search.SQL};
  TParameter& parameter = m_query.Parameters.AddParameter();
  parameter.DataType = probe.Wide ? ado::adVarWChar : ado::adVarChar;
  parameter.Size = probe.Size;
  parameter.Value = Variant(search.Value);
  struct ClearParameters {
    TADOQuery& query;
    ~ClearParameters() { query.Parameters.clear(); }
  } clear{m_query};
  m_binding.Execute(Cookies);
  if (!m_binding.BoundToHTTP()) {
    FillGrid();
    return;
  }
  m_busy = true;
  m_lookup->setEnabled(false);
  m_status->showMessage(tx(data_dialog_msg::kRequesting));
  m_binding.WaitForHTTP();
}

void TFormLookup::FillGrid() {
  m_model->removeRows(0, m_model->rowCount());
  const auto& rs = m_query.Recordset();
  if (!rs || rs->State() != ado::adStateOpen) return;
  for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
    QList<QStandardItem*> cells;
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
      auto* cell = new QStandardItem;
      const ado::Field& field = rs->field(m_columns[static_cast<size_t>(i)]);
      if (m_opportunityDrawing && i == kCurrencyColumn) {
        const Variant value = field.Value();
        if (value.vt != VT_NULL && value.vt != VT_EMPTY)
          cell->setData(value.toDouble(), Qt::DisplayRole);
      } else {
        cell->setText(qs(GetFieldAsWide(field)));
      }
      cells << cell;
    }
    if (cells.isEmpty()) cells << new QStandardItem;
    cells.front()->setData(
        qs(m_idField.empty() ? WideString() : GetFieldAsWide(rs->field(m_idField))), kIDRole);
    cells.front()->setData(
        qs(m_nameField.empty() ? WideString() : GetFieldAsWide(rs->field(m_nameField))), kNameRole);
    m_model->appendRow(cells);
  }
  if (m_model->rowCount() > 0) m_grid->selectRow(0);
}

void TFormLookup::TakeSelection() {
  const QModelIndex current = m_grid->currentIndex();
  if (m_model->rowCount() == 0) {
    m_selectedID.clear();
    m_selectedName.clear();
    return;
  }
  const int row = current.isValid() ? current.row() : 0;
  m_selectedName = m_model->index(row, 0).data(kNameRole).toString().toStdU16String();
  m_selectedID = m_model->index(row, 0).data(kIDRole).toString().toStdU16String();
}

void TFormLookup::SetReady() {
  m_busy = false;
  m_lookup->setEnabled(true);
  m_status->showMessage(tx(data_dialog_msg::kReady));
}

void TFormLookup::HTTPDataAvailable() {
  if (m_probing) return;
  try {
    SetReady();
    FillGrid();
  } catch (const std::exception& E) {
    ShowErrorMessage(HTTPErrorText(E, m_binding.URL()));
  }
}

void TFormLookup::HTTPException(const std::exception& E) {
  if (m_probing) return;  // the probe's failure only makes the search narrow
  SetReady();
  ShowHTTPError(E, m_binding.URL());
}

bool TFormLookup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit) {
    if (event->type() == QEvent::FocusIn) m_ok->setDefault(false);
    if (event->type() == QEvent::FocusOut) m_ok->setDefault(true);
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
      if (enter && modifiers == Qt::NoModifier) {
        RunSearch();
        return true;
      }
    }
  }
  return TQdxDialog::eventFilter(watched, event);
}

}  // namespace qdx
