// The opportunity product table: the products of the recipient's opportunity with
// prices, discounts, quantities and their sum, in the opportunity's currency when
// the job is multi-currency and the opportunity's currency is not the base one.
#include <cmath>

#include "engine/data/merge_field_format.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "engine/template/field_tables.h"
#include "engine/template/special_field_messages.h"
#include "engine/template/special_fields.h"
#include "platform/ado/ado_query.h"
#include "platform/base/format.h"
#include "platform/base/locale_settings.h"
#include "shared/table_columns.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr char16_t kProductsSQL[] =
    u"SELECT A2.NAME, A1.PRICE, A1.DISCOUNT, A1.QUANTITY, A1.EXTENDEDPRICE, A1.CALCPRICE FROM "
    u"OPPORTUNITY_PRODUCT A1 INNER JOIN PRODUCT A2 ON A1.PRODUCTID = A2.PRODUCTID WHERE "
    u"(A1.OPPORTUNITYID = :OPPORTUNITYID) ORDER BY A1.SORT";

double NumberOf(const ado::Field& field, double fallback) {
  const Variant value = field.Value();
  if (value.isNull() || value.isEmpty()) return fallback;
  return value.toDouble();
}

WideString Fixed(double value, int decimals) {
  return WideFormat(u"%.*f", {decimals, value});
}

// A money amount with two decimals in the user's currency layout, with or without
// the currency symbol.
WideString Money(double value, bool withSymbol) {
  TFormatSettings settings = *currentFormatSettings();
  if (!withSymbol) settings.CurrencyString.clear();
  const FormatArg args[] = {FormatArg(value)};
  return WideTrim(WideFormat(u"%.2m", args, settings));
}

// "0.00########": two decimals at least, ten at most.
WideString RateText(long double value) {
  WideString text = WideFormat(u"%.10f", {static_cast<double>(value)});
  const WCHAR point = currentFormatSettings()->DecimalSeparator;
  const size_t at = text.find(point);
  if (at == WideString::npos) return text;
  size_t end = text.size();
  while (end > at + 3 && text[end - 1] == u'0') --end;
  return text.substr(0, end);
}

}  // namespace

void TSpecialFields::InsertOppProductTable(const std::string& opportunityID,
                                           const std::string& currencyCode, TQDXMergeField& field,
                                           const LateBound& range, long double rate) {
  m_engine.TraceEnter(u"InsertOppProductTable");
  if (opportunityID.empty())
    RaiseEngineError(msg::k575CreateOpportunityProductTableOpportunity, 575);
  const WideString code = AnsiToWide(currencyCode);
  const WideString base = m_engine.BaseCurrencySymbolValue();
  const bool converted =
      m_engine.MultiCurrencyValue() && !code.empty() && WideCompareText(code, base) != 0;
  const TTableColumns* columns = converted ? field.Columns_MC.get() : field.Columns.get();
  if (!columns)
    RaiseEngineError(msg::k575ErrorProcessingOpportunityProductTable, {field.Caption}, 575);
  if (columns->Count() != (converted ? 8 : 7))
    RaiseEngineError(msg::k575ErrorProcessingOpportunityProductTable2, {field.Caption}, 575);
  if (converted && !(rate > 0))
    RaiseEngineError(msg::k575CurrencyRateOpportunityIDGreaterThan, {AnsiToWide(opportunityID)},
                     575);
  const double x = static_cast<double>(rate);

  auto query =
      Data().GetData(kProductsSQL, true, {{u"OPPORTUNITYID", Variant(AnsiToWide(opportunityID))}});
  ado::Recordset& rs = *query->Recordset();

  std::vector<WideString> lines;
  WideString header;
  for (int i = 0; i < columns->Count(); ++i) {
    WideString caption = columns->GetItem(i).Caption;
    if (converted && (i == 2 || i == 4))
      caption = WideStringReplace(caption, u"%s", base, rfReplaceAll);
    if (converted && (i == 5 || i == 7))
      caption = WideStringReplace(caption, u"%s", code, rfReplaceAll);
    header += (i ? u"|" : u"") + caption;
  }
  lines.push_back(header);

  TMergeFieldFormat format;
  ConnectFormatRequests(format, m_engine);
  auto formatted = [&](int column, const WideString& text) {
    const TTableColumn& c = columns->GetItem(column);
    return format.FormatValue(text, c.FormatString, c.FormatType);
  };
  double total = 0;
  for (int n = 1; !rs.atEOF(); rs.MoveNext(), ++n) {
    const WideString name = GetFieldAsWide(rs.field(0L));
    const double price = NumberOf(rs.field(1L), 0);
    const double discount = NumberOf(rs.field(2L), 0);
    const double quantity = NumberOf(rs.field(3L), 0);
    const double extended = NumberOf(rs.field(4L), 0);
    const double adjusted = discount != 0 ? NumberOf(rs.field(5L), price) : price;
    total += extended;
    if (converted) {
      WideString discountText = Fixed(discount, 2) + u"%";
      discountText = WideStringReplace(discountText, u".00", u"", 0);
      lines.push_back(
          WideFormat(u"%d|%s|%s|%s|%s|%s|%s|%s",
                     {n, name, Money(price, false), discountText, Money(adjusted, false),
                      Money(adjusted * x, false), Fixed(quantity, 0), Money(extended * x, false)}));
    } else {
      lines.push_back(
          WideFormat(u"%d|%s|%s|%s|%s|%s|%s",
                     {n, formatted(1, name), formatted(2, Fixed(price, 2)),
                      formatted(3, Fixed(discount, 2)), formatted(4, Fixed(adjusted, 2)),
                      formatted(5, Fixed(quantity, 0)), formatted(6, Fixed(extended, 2))}));
    }
  }
  const TMergeFieldParameter* sum = field.Parameters.FindByName(u"SumText");
  const WideString sumText = sum ? sum->Value : WideString();
  lines.push_back(converted ? WideFormat(u"||||||%s|%s", {sumText, Money(total * x, false)})
                            : WideFormat(u"|||||%s|%s", {sumText, Money(total, true)}));

  const LateBound& word = m_engine.WordApplication();
  const TFieldTable made = InsertFieldTable(word, range, lines, field, columns, kOwnTableFormat);
  if (made.OwnFormat) {
    ShadeEvenRows(made.Table, false);
    const LateBound rows = made.Table.object(u"Rows");
    const LateBound lastRow = rows.object(u"Item", {Variant(rows.get(u"Count").toInt32())});
    const LateBound sumCell =
        lastRow.object(u"Cells").object(u"Item", {Variant(converted ? 7 : 6)}).object(u"Range");
    sumCell.object(u"ParagraphFormat").put(u"Alignment", Variant(2));
    sumCell.object(u"Font").put(u"Bold", Variant(true));
    lastRow.object(u"Range").object(u"Font").put(u"Bold", Variant(true));
  }
  if (converted) {
    const LateBound after = made.Table.object(u"Range");
    after.call(u"Collapse", {Variant(0)});
    after.call(u"InsertParagraphAfter");
    after.call(
        u"InsertAfter",
        {Variant(WideFormat(msg::kConversionRate,
                            {RateText(rate), code, RateText(Data().BaseExchangeRate()), base}))});
  }
  m_engine.TraceExit(u"InsertOppProductTable");
}

}  // namespace qdx::engine
