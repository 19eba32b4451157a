// SQL fields: a query of the template, run for one recipient with its values bound,
// whose result becomes a bulleted or numbered list, a picture, a table or a text,
// optionally linked; and the rules that keep such a query and its pictures safe.
#include <filesystem>

#include "engine/data/merge_field_format.h"
#include "engine/data/sql_statement.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "engine/template/field_tables.h"
#include "engine/template/special_field_messages.h"
#include "engine/template/special_fields.h"
#include "platform/ado/ado_query.h"
#include "platform/base/convert.h"
#include "platform/base/path_util.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "shared/mail_merge_const.h"
#include "shared/merge_field_util.h"
#include "shared/path_mgr.h"
#include "shared/table_columns.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

enum FormatAs { faBulletedList = 0, faImage = 1, faNumberedList = 2, faTable = 3, faText = 4 };

constexpr const char16_t* kImageTypes[] = {u".emf", u".wmf", u".jpg", u".png", u".bmp", u".gif",
                                           u".emz", u".wmz", u".pcz", u".pcd", u".pcx", u".cdr"};
constexpr const char16_t* kHyperlinkTargets[] = {u"", u"_self", u"_top", u"_blank", u"_parent"};
constexpr HRESULT kWordFileNotFound = static_cast<HRESULT>(0x800A1420);  // Word error 5152

WideString ParameterText(const TQDXMergeField& field, WideStringView name) {
  const TMergeFieldParameter* parameter = field.Parameters.FindByName(name);
  return parameter ? parameter->Value : WideString();
}

WideString Cased(WideStringView text, int specialFormat, bool keepLeadingBlanks) {
  switch (specialFormat) {
    case 1:
      return WideUpperCase(text);
    case 2:
      return WideLowerCase(text);
    case 3:
      return CapitalizeFirstLetter(text, keepLeadingBlanks);
    case 4:
      return CapitalizeEachWord(text);
    default:
      return WideString(text);
  }
}

bool IsUrlCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsBlob(const ado::Field& field) {
  const auto type = field.Type();
  return type == ado::adLongVarBinary || type == ado::adVarBinary || type == ado::adBinary;
}

}  // namespace

int FieldParameterInt(const TQDXMergeField& field, WideStringView name, int fallback) {
  const TMergeFieldParameter* parameter = field.Parameters.FindByName(name);
  if (!parameter) return fallback;
  int value = 0;
  return TryStrToInt(utf16ToUtf8(WideTrim(parameter->Value)), value) ? value : fallback;
}

WideString EncodeHyperlinkAddress(WideStringView address) {
  // The scheme and host stay as written; the rest is encoded byte by byte.
  size_t keep = 0;
  const size_t scheme = address.find(u':');
  if (scheme != WideStringView::npos) {
    keep = scheme + 1;
    if (address.substr(keep, 2) == u"//") {
      const size_t path = address.find(u'/', keep + 2);
      keep = path == WideStringView::npos ? address.size() : path;
    }
  }
  const std::string rest = utf16ToUtf8(address.substr(keep));
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (IsUrlCharacter(c) ||
        (c == '%' && i + 2 < rest.size() && IsHexDigit(rest[i + 1]) && IsHexDigit(rest[i + 2]))) {
      out += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return WideString(address.substr(0, keep)) + utf8ToUtf16(out);
}

void TSpecialFields::InsertSQLField(int index, const LateBound& range, TQDXMergeField& field) {
  m_engine.TraceEnter(u"InsertSQLField");
  const int formatAs = FieldParameterInt(field, u"FormatAs", faText);
  const WideString stored = ExpandLineBreaks(ParameterText(field, u"SQL"));
  const TBoundQuery fieldQuery = ReplaceSQLFieldParameters(stored, index);
  // The text comes from a template and runs with the user's rights: it may only
  // read.
  if (!IsSingleSelectStatement(fieldQuery.SQL))
    RaiseEngineError(msg::k576ErrorProcessingSQLField2,
                     {field.Caption, WideString(msg::kSQLNotSingleSelect)}, 576);
  auto query = Data().GetData(fieldQuery.SQL, true, fieldQuery.Values);
  ado::Recordset& rs = *query->Recordset();
  if (rs.atEOF() && formatAs != faTable) {
    range.put(u"Text", Variant(u""));
    m_engine.TraceExit(u"InsertSQLField");
    return;
  }
  const LateBound& word = m_engine.WordApplication();
  switch (formatAs) {
    case faBulletedList:
    case faNumberedList: {
      for (; !rs.atEOF(); rs.MoveNext()) {
        range.call(u"InsertAfter", {Variant(GetFieldAsWide(rs.field(0L)))});
        range.call(u"InsertParagraphAfter");
      }
      range.object(u"ListFormat")
          .call(formatAs == faBulletedList ? u"ApplyBulletDefault" : u"ApplyNumberDefault",
                {Variant(1)});
      break;
    }
    case faImage:
      InsertPicture(index, range, field, *query);
      break;
    case faTable: {
      const TTableColumns* columns =
          field.Columns && field.Columns->Count() > 0 ? field.Columns.get() : nullptr;
      const long fieldCount = rs.fields().Count();
      std::vector<WideString> lines;
      WideString header;
      for (long i = 0; i < fieldCount; ++i) {
        const WideString caption = columns && i < columns->Count()
                                       ? columns->GetItem(static_cast<int>(i)).Caption
                                       : rs.field(i).Name();
        header += (i ? u"|" : u"") + caption;
      }
      lines.push_back(header);
      TMergeFieldFormat format;
      ConnectFormatRequests(format, m_engine);
      if (rs.atEOF()) lines.push_back(WideString(static_cast<size_t>(fieldCount - 1), u'|'));
      for (; !rs.atEOF(); rs.MoveNext()) {
        WideString line;
        for (long i = 0; i < fieldCount; ++i) {
          WideString value = GetFieldAsWide(rs.field(i));
          if (columns && i < columns->Count()) {
            const TTableColumn& column = columns->GetItem(static_cast<int>(i));
            value = format.FormatValue(value, column.FormatString, column.FormatType);
          }
          line += (i ? u"|" : u"") + value;
        }
        lines.push_back(line);
      }
      const TFieldTable made = InsertFieldTable(word, range, lines, field, columns, 37);
      if (made.OwnFormat) ShadeEvenRows(made.Table, true);
      break;
    }
    case faText: {
      TMergeFieldFormat format;
      ConnectFormatRequests(format, m_engine);
      const int special = FieldParameterInt(field, u"SpecialFormat", 0);
      const WideString value =
          Cased(format.FormatMergeField(field, GetFieldAsWide(rs.field(0L))), special, false);
      const WideString before = Cased(ParameterText(field, u"TextBefore"), special, true);
      const WideString after = Cased(ParameterText(field, u"TextAfter"), special, false);
      range.put(u"Text", Variant(before + value + after));
      range.call(u"Select");
      AddHyperlink(index, range, field);
      break;
    }
    default:
      break;
  }
  m_engine.TraceExit(u"InsertSQLField");
}

void TSpecialFields::InsertPicture(int index, const LateBound& range, TQDXMergeField& field,
                                   TADOQuery& query) {
  ado::Recordset& rs = *query.Recordset();
  ado::Field& column = rs.field(0L);
  const LateBound shapes = range.object(u"InlineShapes");
  WideString fileName;
  try {
    if (FieldParameterInt(field, u"ImageSource", 0) == 0) {
      if (!IsBlob(column))
        RaiseEngineError(msg::k576ErrorProcessingSQLFieldDatabase, {field.Caption, column.Name()},
                         576);
      int type = FieldParameterInt(field, u"ImageType", 4);
      if (type < 0 || type >= static_cast<int>(std::size(kImageTypes))) type = 4;
      const WideString file =
          GetMailMergeTempPath(m_engine.UserIDValue()) + NewGUIDText() + kImageTypes[type];
      struct Remove {
        const WideString& file;
        ~Remove() { WideDeleteFile(file); }
      } remove{file};
      SaveBlobFieldToFile(column, file, Durability::Unsynced);
      const LateBound shape(shapes.call(u"AddPicture", {Variant(file), Variant(false),
                                                        Variant(true), Variant(range.dispatch())}));
      AddHyperlink(index, shape.object(u"Range"), field);
      return;
    }
    fileName = WideTrim(GetFieldAsWide(column));
    const bool link = fileName.size() >= 4 && WideCompareText(fileName.substr(0, 4), u"HTTP") == 0;
    // A name from the database is read from this machine only inside the job's
    // folder or the library folder.
    if (!link && !isPathInside(pathFromWide(m_engine.JobFolder()), pathFromWide(fileName)) &&
        !isPathInside(pathFromWide(m_engine.LibraryPathValue()), pathFromWide(fileName)))
      RaiseEngineError(msg::k576ErrorProcessingSQLField2,
                       {field.Caption, WideFormat(msg::kImageOutsideFolders, {fileName})}, 576);
    const LateBound shape(shapes.call(u"AddPicture", {Variant(fileName), Variant(link),
                                                      Variant(!link), Variant(range.dispatch())}));
    AddHyperlink(index, shape.object(u"Range"), field);
  } catch (const EEngineError&) {
    throw;
  } catch (const ComError& e) {
    if (e.hr() == kWordFileNotFound && !fileName.empty())
      RaiseEngineError(msg::k576ErrorProcessingSQLFieldImage, {field.Caption, fileName}, 576);
    RaiseEngineError(msg::k576ErrorProcessingSQLField,
                     {field.Caption, e.description(), static_cast<int>(e.hr())}, 576);
  } catch (const std::exception& e) {
    RaiseEngineError(msg::k576ErrorProcessingSQLField2, {field.Caption, ExceptionText(e)}, 576);
  }
}

void TSpecialFields::AddHyperlink(int index, const LateBound& anchor, const TQDXMergeField& field) {
  WideString address = WideTrim(ParameterText(field, u"HyperLinkAddress"));
  address = ReplaceAccountManagerParameters(ReplaceUserParameters(address), index);
  if (address.empty()) return;
  const WideString tip = ReplaceAccountManagerParameters(
      ReplaceUserParameters(ParameterText(field, u"HyperLinkScreenTip")), index);
  int target = FieldParameterInt(field, u"HyperLinkTarget", 0);
  if (target < 0 || target >= static_cast<int>(std::size(kHyperlinkTargets))) target = 0;
  m_engine.WordApplication()
      .object(u"ActiveDocument")
      .object(u"Hyperlinks")
      .call(u"Add", {Variant(anchor.dispatch()), Variant(EncodeHyperlinkAddress(address)),
                     Variant(u""), Variant(tip), Variant(u""), Variant(kHyperlinkTargets[target])});
}

}  // namespace qdx::engine
