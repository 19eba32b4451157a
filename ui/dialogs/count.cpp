#include "ui/dialogs/count.h"

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/win/message.h"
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

constexpr UINT kOwnerShown = 0x8002;
constexpr char16_t kNever[] = u"1 = 2";

constexpr char16_t kCurrentRecordSQL[] = u"SELECT %s\r\nFROM %s\r\nWHERE (%s = ?)";
constexpr char16_t kCountSQL[] = u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM %s\r\nWHERE (%s = ?)";
constexpr char16_t kGroupExcludedSQL[] =
    u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM %s\r\nWHERE (%s IN (%s)) AND ((UPPER(%s) = 'T') OR "
    u"(%s))";
constexpr char16_t kGroupMissingExcludingSQL[] =
    u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM %s\r\nWHERE (%s IN (%s)) AND ((%s = '') OR (%s IS "
    u"NULL)) AND NOT ((UPPER(%s) = 'T') OR (%s = 'T'))";
constexpr char16_t kGroupMissingSQL[] =
    u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM %s\r\nWHERE (%s IN (%s)) AND ((%s = '') OR (%s IS "
    u"NULL))";
constexpr char16_t kLookupExcludedSQL[] =
    u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM %s\r\nWHERE (%s = ?) AND ((UPPER(%s) = 'T') OR "
    u"(%s))";
constexpr char16_t kLookupMissingExcludingSQL[] =
    u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM %s\r\nWHERE (%s = ?) AND ((%s = '') OR (%s IS NULL)) "
    u"AND NOT ((UPPER(%s) = 'T') OR (%s = 'T'))";
constexpr char16_t kLookupMissingSQL[] =
    u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM %s\r\nWHERE (%s = ?) AND ((%s = '') OR (%s IS NULL))";

constexpr char kRecordFormat[] = "%s:";
constexpr char kGroupRecordFormat[] = "%s in Group:";
constexpr char kRelatedRecordFormat[] = "%s in %s:";
constexpr char kExcludedFormat[] = "%s excluded for Do Not Solicit:";

bool isGroup(int mergeWith) {
  return mergeWith == 1 || mergeWith == 2;
}
bool isRelated(int mergeWith) {
  return mergeWith == 3 || mergeWith == 4 || mergeWith == 6;
}

double percentOf(long part, long records) {
  // Nothing to divide by: a part of no records is 0%.
  return part > 0 && records > 0 ? static_cast<double>(part) * 100 / static_cast<double>(records)
                                 : 0;
}

bool isT(const TRecordValues& record, const WideString& field) {
  if (field.empty()) return false;
  const auto it = record.find(WideUpperCase(field));
  return it != record.end() && WideUpperCase(it->second) == u"T";
}

const WideString& doNotFieldOf(const TMainTableInfo& table, int kind) {
  if (kind == dkEmail) return table.DoNotEmailField;
  if (kind == dkFax) return table.DoNotFaxField;
  return table.DoNotMailField;
}

// The field's name, or the SQL literal standing in for a field the table lacks.
WideString fieldOr(const WideString& prefix, const WideString& field, const char16_t* literal) {
  return field.empty() ? WideString(literal) : prefix + field;
}

// The column under the name the evaluation reads, whatever the table calls it.
WideString selectedAs(const WideString& field, const char16_t* name) {
  if (field.empty()) return u"'' " + WideString(name);
  if (WideUpperCase(field) == name) return field;
  return field + u" AS " + name;
}

}  // namespace

WideString DoNotCondition(const TMainTableInfo& table, int deliveryKind) {
  const WideString& field = doNotFieldOf(table, deliveryKind);
  return field.empty() ? WideString(kNever) : field + u" = 'T'";
}

std::vector<TCountQuery> BuildCountQueries(const TCountSetup& setup) {
  const TMainTableInfo& t = setup.MainTable;
  const bool group = isGroup(setup.MergeWith);
  std::vector<TCountQuery> queries;
  if (setup.MergeWith == 0) {
    std::vector<WideString> columns = {selectedAs(t.FaxField, u"FAX"),
                                       selectedAs(t.EmailField, u"EMAIL")};
    for (const WideString* f :
         {&t.DoNotFaxField, &t.DoNotEmailField, &t.DoNotMailField, &t.DoNotSolicitField})
      if (!f->empty()) columns.push_back(*f);
    WideString list;
    for (const WideString& c : columns) list += (list.empty() ? u"" : u", ") + c;
    queries.push_back({kQueryCurrentContact,
                       WideFormat(kCurrentRecordSQL, {list, t.MainTableName, t.MainTableBindField}),
                       true, false});
    return queries;
  }
  if (!group && !isRelated(setup.MergeWith)) return queries;

  const WideString prefix = group ? WideString() : setup.CountTableAlias + u".";
  const WideString S = fieldOr(prefix, t.DoNotSolicitField, u"'X'");
  const WideString E = fieldOr(prefix, t.EmailField, u"''");
  const WideString DE = fieldOr(prefix, t.DoNotEmailField, u"'X'");
  const WideString F = fieldOr(prefix, t.FaxField, u"''");
  const WideString DF = fieldOr(prefix, t.DoNotFaxField, u"'X'");
  WideString condition = DoNotCondition(t, setup.DeliveryKind);
  if (!group && condition != kNever) condition = prefix + condition;

  auto missing = [&](const char* name, const WideString& field, const WideString& doNot) {
    if (group) {
      const WideString sql =
          setup.ExcludeDoNotSolicit
              ? WideFormat(kGroupMissingExcludingSQL, {t.MainTableName, t.MainTableBindField,
                                                       setup.GroupSQL, field, field, S, doNot})
              : WideFormat(kGroupMissingSQL,
                           {t.MainTableName, t.MainTableBindField, setup.GroupSQL, field, field});
      queries.push_back({name, sql, false, true});
    } else {
      const WideString sql =
          setup.ExcludeDoNotSolicit
              ? WideFormat(kLookupMissingExcludingSQL,
                           {setup.CountFromSQL, setup.CountIDField, field, field, S, doNot})
              : WideFormat(kLookupMissingSQL,
                           {setup.CountFromSQL, setup.CountIDField, field, field});
      queries.push_back({name, sql, true, false});
    }
  };

  if (group) {
    queries.push_back({kQueryContactsExcluded,
                       WideFormat(kGroupExcludedSQL, {t.MainTableName, t.MainTableBindField,
                                                      setup.GroupSQL, S, condition}),
                       false, true});
  } else {
    queries.push_back({kQueryContactsCount,
                       WideFormat(kCountSQL, {setup.CountFromSQL, setup.CountIDField}), true,
                       false});
    queries.push_back(
        {kQueryContactsExcluded,
         WideFormat(kLookupExcludedSQL, {setup.CountFromSQL, setup.CountIDField, S, condition}),
         true, false});
  }
  if (setup.DeliveryKind == dkEmail) missing(kQueryMissingEmail, E, DE);
  if (setup.DeliveryKind == dkFax) missing(kQueryMissingFax, F, DF);
  return queries;
}

TCountFigures EvaluateCurrentRecord(const TCountSetup& setup,
                                    const std::optional<TRecordValues>& record) {
  TCountFigures figures;
  figures.Records = TCountLine{1, 100};
  if (!record) return figures;
  const TMainTableInfo& t = setup.MainTable;
  const bool flagged =
      isT(*record, t.DoNotSolicitField) || isT(*record, doNotFieldOf(t, setup.DeliveryKind));
  const bool excluded = flagged && setup.ExcludeDoNotSolicit;
  figures.Excluded = excluded ? TCountLine{1, 100} : TCountLine{0, 0};
  figures.Total = excluded ? TCountLine{0, 0} : TCountLine{1, 100};
  figures.Missing = TCountLine{0, 0};
  if (setup.DeliveryKind == dkEmail || setup.DeliveryKind == dkFax) {
    const auto it = record->find(setup.DeliveryKind == dkEmail ? u"EMAIL" : u"FAX");
    const bool empty = it == record->end() || it->second.empty();
    if (empty && !excluded) {
      figures.Missing = TCountLine{1, 100};
      figures.Total = TCountLine{0, 0};
    }
  }
  return figures;
}

TCountFigures EvaluateSetCounts(const TCountSetup& setup, std::optional<long> records,
                                std::optional<long> excluded, std::optional<long> missing) {
  TCountFigures figures;
  const long n = records.value_or(0);
  if (records) figures.Records = TCountLine{n, n > 0 ? 100.0 : 0.0};
  long documents = n;
  if (excluded) {
    if (setup.ExcludeDoNotSolicit) {
      figures.Excluded = TCountLine{*excluded, percentOf(*excluded, n)};
      documents -= *excluded;
    } else {
      figures.Excluded = TCountLine{0, 0};
    }
  }
  if (setup.DeliveryKind == dkEmail || setup.DeliveryKind == dkFax) {
    if (missing) {
      figures.Missing = TCountLine{*missing, percentOf(*missing, n)};
      if (*missing > 0) documents -= *missing;
    }
  } else {
    figures.Missing = TCountLine{0, 0};
  }
  figures.Total = TCountLine{std::max(documents, 0L), percentOf(documents, n)};
  return figures;
}

WideString PercentText(double percent) {
  return WideFormat(u"%.2f%%", {percent});
}

TFormCount::TFormCount() {
  setObjectName(QStringLiteral("TFormCount"));
  setWindowTitle(QStringLiteral("Count"));
  setProperty("helpContext", 852);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  // A column's heading, bold and underlined, and a figure: both right-aligned.
  auto heading = [](QLabel* l) {
    QFont f = l->font();
    f.setBold(true);
    f.setUnderline(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignRight);
    return l;
  };
  auto figure = [](QLabel* l) {
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  grid->addWidget(heading(NewLabel("LabelCountHeader", QStringLiteral("Count"))), 0, 1);
  grid->addWidget(heading(NewLabel("LabelPercentHeader", QStringLiteral("Percent"))), 0, 2);
  m_recordLabel = NewLabel("LabelContactsInGroup", QStringLiteral("Contacts:"));
  m_recordCount = figure(NewLabel("LabelContactsInGroupCount", QStringLiteral("0")));
  m_recordPercent = figure(NewLabel("LabelContactsInGroupPercent", QStringLiteral("0.00%")));
  m_excludedLabel =
      NewLabel("LabelContactsExcluded", QStringLiteral("Individuals excluded for Do Not Solicit:"));
  m_excludedCount = figure(NewLabel("LabelExcludedCount", QStringLiteral("0")));
  m_excludedPercent = figure(NewLabel("LabelExcludedPercent", QStringLiteral("0.00%")));
  m_missingLabel =
      NewLabel("LabelMissing", QStringLiteral("Missing e-mail addresses / fax numbers:"));
  m_missingCount = figure(NewLabel("LabelMissingCount", QStringLiteral("0")));
  m_missingPercent = figure(NewLabel("LabelMissingPercent", QStringLiteral("0.00%")));
  m_totalLabel = NewLabel("LabelTotal", QStringLiteral("Total documents to send:"));
  m_totalCountLabel = figure(NewLabel("LabelTotalCount", QStringLiteral("0")));
  m_totalPercent = figure(NewLabel("LabelTotalPercent", QStringLiteral("0.00%")));
  int row = 1;
  const std::vector<std::vector<QLabel*>> lines = {
      {m_recordLabel, m_recordCount, m_recordPercent},
      {m_excludedLabel, m_excludedCount, m_excludedPercent},
      {m_missingLabel, m_missingCount, m_missingPercent}};
  for (const auto& line : lines) {
    for (int c = 0; c < 3; ++c) grid->addWidget(line[static_cast<size_t>(c)], row, c);
    ++row;
  }
  auto* separator = NewNamed<QFrame>("Bevel");
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  grid->addWidget(separator, row++, 0, 1, 3);
  grid->addWidget(m_totalLabel, row, 0);
  grid->addWidget(m_totalCountLabel, row, 1);
  grid->addWidget(m_totalPercent, row, 2);
  grid->setColumnStretch(0, 1);
  layout->addLayout(grid);
  auto* close = NewNamedButton(QStringLiteral("&Close"), QStringLiteral("BTN_CLOSE"));
  close->setDefault(true);
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  ConnectHelpButton(help, this);
  layout->addLayout(NewButtonRow({close, help}));
  m_status = NewStatusBar();
  layout->addWidget(m_status);
  layout->setContentsMargins(10, 10, 10, 0);
  connect(close, &QPushButton::clicked, this, [this] { done(mrCancel); });

  m_binding.HTTPTransport().OnDataAvailable = [this](TDataTransport*) {
    m_pending = false;
    EvaluateCounts();
    m_status->clearMessage();
  };
  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    HTTPException(E);
  };
  TQDXTranslatorBase(this).TranslateForm();
}

TFormCount::~TFormCount() = default;

void TFormCount::SetUserID(const WideString& userID) {
  m_userID = userID;
  m_group.SetUserID(userID);
}

void TFormCount::SetConnectionString(WideStringView text) {
  m_binding.SetConnectionString(text);
}

void TFormCount::SetLookupInfo(const TLookupInfo& info) {
  m_setup.CountFromSQL = info.GetCountFromSQL();
  m_setup.CountIDField = info.GetCountIDField();
  m_setup.CountTableAlias = info.GetCountTableAlias();
  m_tableDisplayName = info.GetTableDisplayName();
}

void TFormCount::SetGroupInfo(const TGroupInfo& group) {
  m_group.Assign(group);
}

void TFormCount::SetMergeWith(int mergeWith) {
  m_setup.MergeWith = mergeWith;
  const WideString plural = TranslateWide(m_setup.MainTable.EntityNamePlural);
  WideString record;
  if (isGroup(mergeWith))
    record = TranslateFmtToWide(kGroupRecordFormat, {plural});
  else if (isRelated(mergeWith))
    record = TranslateFmtToWide(kRelatedRecordFormat, {plural, TranslateWide(m_tableDisplayName)});
  else
    record = TranslateFmtToWide(kRecordFormat, {plural});
  m_recordLabel->setText(qs(record));
  m_excludedLabel->setText(qs(TranslateFmtToWide(kExcludedFormat, {plural})));
}

void TFormCount::SetShowMissing(bool show) {
  if (show == m_showMissing) return;
  m_showMissing = show;
  for (QLabel* l : {m_missingLabel, m_missingCount, m_missingPercent}) l->setEnabled(show);
}

void TFormCount::SetTotalCount(long count) {
  m_totalCount = count;
}

void TFormCount::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (event->spontaneous()) return;
  RunCounts();
  if (IsWindow(LibraryOwnerWnd())) PostMessageW(LibraryOwnerWnd(), kOwnerShown, 0, 0);
}

void TFormCount::BuildQueries() {
  TDataIslands& islands = m_binding.Binder().DataIslands();
  islands.clear();
  m_queries.clear();
  for (const TCountQuery& q : BuildCountQueries(m_setup)) {
    auto query = std::make_unique<TADOQuery>();
    query->SQL = {q.SQL};
    if (q.BindsRecordID) query->Parameters.AddText(RecordID);
    if (q.BindsGroupParameters) AppendGroupParameters(m_group, query->Parameters);
    TDataIsland& island = islands.Add();
    island.AutoBind = false;
    island.Query = query.get();
    m_queries[q.Name] = std::move(query);
  }
}

void TFormCount::RunCounts() {
  try {
    BuildQueries();
    for (TDataTransport* t : std::initializer_list<TDataTransport*>{&m_binding.HTTPTransport(),
                                                                    &m_binding.NativeTransport()}) {
      t->Password = Password;
      t->UserID = m_userID;
    }
    m_binding.Execute(Cookies);
    if (m_binding.BoundToHTTP()) {
      m_pending = true;
      m_status->showMessage(tx(data_dialog_msg::kRequesting));
      return;
    }
    EvaluateCounts();
    m_status->clearMessage();
  } catch (const std::exception& E) {
    m_pending = false;
    ShowErrorMessage(ExceptionMessageText(E));
    // Closed once the show that ran the counts is over.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

std::optional<long> TFormCount::CountOf(const std::string& name) {
  const auto it = m_queries.find(name);
  if (it == m_queries.end()) return std::nullopt;
  const auto& rs = it->second->Recordset();
  if (!rs || rs->State() != ado::adStateOpen || rs->RecordCount() == 0) return std::nullopt;
  rs->MoveFirst();
  const Variant value = rs->field(u"TOTAL_COUNT").Value();
  return value.vt == VT_NULL ? 0 : static_cast<long>(value.toInt32());
}

void TFormCount::EvaluateCounts() {
  try {
    const int kind = m_setup.DeliveryKind;
    const std::string missing = kind == dkEmail ? kQueryMissingEmail : kQueryMissingFax;
    if (m_setup.MergeWith == 0) {
      std::optional<TRecordValues> record;
      const auto it = m_queries.find(kQueryCurrentContact);
      if (it != m_queries.end()) {
        const auto& rs = it->second->Recordset();
        if (HasRows(rs)) {
          rs->MoveFirst();
          record.emplace();
          for (long i = 0; i < rs->fields().Count(); ++i)
            (*record)[WideUpperCase(rs->field(i).Name())] = GetFieldAsWide(rs->field(i));
        }
      }
      Show(EvaluateCurrentRecord(m_setup, record));
    } else if (isGroup(m_setup.MergeWith)) {
      Show(EvaluateSetCounts(m_setup, m_totalCount, CountOf(kQueryContactsExcluded),
                             CountOf(missing)));
    } else if (isRelated(m_setup.MergeWith)) {
      Show(EvaluateSetCounts(m_setup, CountOf(kQueryContactsCount), CountOf(kQueryContactsExcluded),
                             CountOf(missing)));
    }
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormCount::ShowLine(QLabel* count, QLabel* percent, const TCountLine& line) {
  auto set = [this](QLabel* label, const QString& text) {
    if (m_shown[label] == text) return;
    m_shown[label] = text;
    label->setText(text);
  };
  set(count, QString::number(line.Count));
  set(percent, qs(PercentText(line.Percent)));
}

void TFormCount::Show(const TCountFigures& figures) {
  if (figures.Records) ShowLine(m_recordCount, m_recordPercent, *figures.Records);
  if (figures.Excluded) ShowLine(m_excludedCount, m_excludedPercent, *figures.Excluded);
  if (figures.Missing) ShowLine(m_missingCount, m_missingPercent, *figures.Missing);
  if (figures.Total) ShowLine(m_totalCountLabel, m_totalPercent, *figures.Total);
}

void TFormCount::HTTPException(const std::exception& E) {
  m_pending = false;
  m_status->clearMessage();
  ShowHTTPError(E, m_binding.URL());
}

}  // namespace qdx
