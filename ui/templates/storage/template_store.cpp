#include "ui/templates/storage/template_store.h"

#include <initializer_list>
#include <string>

#include "platform/ado/recordset.h"
#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/storage/field_values.h"

namespace qdx {
namespace {

// Each text binds the id to its "?"; 25 is the type of a template (ptMMTemplate).
constexpr char16_t kRowSQL[] = u"SELECT * FROM PLUGIN WHERE PLUGINID = ?";
constexpr char16_t kTemplateRowSQL[] = u"SELECT * FROM PLUGIN WHERE (TYPE = 25) AND PLUGINID = ?";
constexpr char16_t kDerivedRowSQL[] = u"SELECT * FROM PLUGIN WHERE BASEDON = ?";
constexpr char16_t kFileSQL[] = u"SELECT PLUGINID, VERSION, DATA FROM PLUGIN WHERE PLUGINID = ?";
constexpr char16_t kSaveRowSQL[] =
    u"SELECT  PLUGINID, NAME, FAMILY, TYPE, USERID, CREATEDATE, MODIFYDATE, LOCKED, LOCKEDID, "
    u"VERSION, SYSTEM, ISPUBLIC, DESCRIPTION, BASEDON, TEMPLATE, AUTHOR, COMPANY, COMPANYVERSION, "
    u"BASEDONCOMPANYVERSION, RELEASED, DEV, READONLY, INSTALLATIONDATE, RELEASEDDATE, DATA  FROM "
    u"PLUGIN WHERE PLUGINID = ?";
constexpr char16_t kPropertiesWithDataSQL[] =
    u"SELECT PLUGINID, MODIFYDATE, TEMPLATE, NAME, FAMILY, USERID, DATACODE, DATA FROM PLUGIN "
    u"WHERE PLUGINID = ?";
constexpr char16_t kPropertiesSQL[] =
    u"SELECT PLUGINID, MODIFYDATE, TEMPLATE, NAME, FAMILY, USERID FROM PLUGIN WHERE PLUGINID = ?";
constexpr char16_t kNameSQL[] = u"SELECT NAME FROM PLUGIN WHERE PLUGINID = ?";
constexpr char16_t kTypeSQL[] = u"SELECT TYPE FROM PLUGIN WHERE PLUGINID = ?";
// Both sides fold in SQL, under the one case rule of names (name_case.h).
constexpr char16_t kIdByNameSQL[] =
    u"SELECT PLUGINID, FAMILY, NAME FROM PLUGIN WHERE (UPPER(FAMILY) = UPPER(?)) AND "
    u"(UPPER(NAME) = UPPER(?)) ORDER BY PLUGINID";
constexpr char16_t kFamiliesSQL[] = u"SELECT DISTINCT FAMILY FROM PLUGIN WHERE TYPE = 25";
constexpr char16_t kPublicSQL[] =
    u"SELECT DISTINCT A1.PLUGINID, A1.USERID, A1.NAME, A1.FAMILY, A1.DATACODE, A1.MODIFYDATE, "
    u"A1.BASEDON, A1.TEMPLATE, A1.RELEASED, A2.SECCODEDESC, A2.SECCODETYPE FROM PLUGIN A1 INNER "
    u"JOIN SECCODE A2 ON A1.USERID = A2.SECCODEID INNER JOIN SECRIGHTS A3 ON A2.SECCODEID = "
    u"A3.SECCODEID WHERE (A1.TYPE = 25)";
constexpr char16_t kPublicOfUserFilter[] = u" AND (A3.ACCESSID = ?)";
constexpr char16_t kUnsharedSQL[] =
    u"SELECT DISTINCT PLUGINID, USERID, NAME, FAMILY, MODIFYDATE, BASEDON, TEMPLATE, RELEASED, "
    u"DATACODE FROM PLUGIN WHERE (TYPE = 25) AND (NOT (PLUGINID IN (SELECT DISTINCT A1.PLUGINID "
    u"FROM PLUGIN A1 INNER JOIN SECCODE A2 ON A1.USERID = A2.SECCODEID INNER JOIN SECRIGHTS A3 ON "
    u"A2.SECCODEID = A3.SECCODEID))) ORDER BY NAME";
constexpr char16_t kPrivateOfUserSQL[] =
    u"SELECT PLUGINID, USERID, NAME, FAMILY, MODIFYDATE, BASEDON, TEMPLATE, RELEASED, DATACODE "
    u"FROM PLUGIN WHERE (TYPE = 25) AND (USERID = ?) ORDER BY NAME";

// The schema file's row and the columns of each reading.
constexpr char16_t kSchemaID[] = u"XMLSCHEMA";
const char16_t* schemaSQL(TSchemaColumns columns) {
  switch (columns) {
    case TSchemaColumns::State:
      return u"SELECT DATACODE, MODIFYDATE FROM PLUGIN WHERE PLUGINID = ?";
    case TSchemaColumns::RebuildFlag:
      return u"SELECT PLUGINID, DATACODE FROM PLUGIN WHERE PLUGINID = ?";
    case TSchemaColumns::DataCode:
      return u"SELECT DATACODE FROM PLUGIN WHERE PLUGINID = ?";
    case TSchemaColumns::ModifyDate:
      return u"SELECT MODIFYDATE FROM PLUGIN WHERE PLUGINID = ?";
    case TSchemaColumns::Data:
      return u"SELECT DATA FROM PLUGIN WHERE PLUGINID = ?";
    case TSchemaColumns::All:
      break;
  }
  return kRowSQL;
}

WideString number(int value) {
  return utf8ToUtf16(std::to_string(value));
}

void setText(ado::Recordset& rs, std::u16string_view name, WideStringView value) {
  SetFieldFromWide(rs.field(name), value);
}

void setValue(ado::Recordset& rs, std::u16string_view name, const Variant& value) {
  rs.field(name).putValue(value);
}

bool hasRow(const ado::Recordset* rs) {
  return rs && !rs->atEOF();
}

// Not every database keeps a NUL inside a text (PostgreSQL ends the text there), so a
// text with one is never written, and no stored row can match one.
bool holdsNul(WideStringView text) {
  return text.find(u'\0') != WideStringView::npos;
}

void refuseNul(std::initializer_list<WideStringView> texts) {
  for (WideStringView text : texts)
    if (holdsNul(text)) throw ETemplateError(TranslateToWide(template_storage_msg::kNulInText));
}

}  // namespace

TLoaderQuery TTemplateStore::SchemaRowQuery(TSchemaColumns columns) {
  return {schemaSQL(columns), {kSchemaID}};
}

ado::Recordset* TTemplateStore::open(WideStringView sql, const std::vector<WideString>& values) {
  m_manager.DoQuery(sql, values);
  // A skipped query leaves the last result in place: it is not this one's.
  if (m_manager.bConnectionLost()) return nullptr;
  return current();
}

ado::Recordset* TTemplateStore::current() const {
  ado::Recordset* rs = m_manager.ADOQuery().Recordset().get();
  return rs && rs->State() == ado::adStateOpen ? rs : nullptr;
}

ado::Recordset* TTemplateStore::OpenRow(WideStringView pluginID) {
  return open(kRowSQL, {WideString(pluginID)});
}

ado::Recordset* TTemplateStore::OpenTemplateRow(WideStringView pluginID) {
  return open(kTemplateRowSQL, {WideString(pluginID)});
}

ado::Recordset* TTemplateStore::OpenDerivedRow(WideStringView basePluginID) {
  return open(kDerivedRowSQL, {WideString(basePluginID)});
}

ado::Recordset* TTemplateStore::OpenFile(WideStringView pluginID) {
  return open(kFileSQL, {WideString(pluginID)});
}

ado::Recordset* TTemplateStore::OpenForSave(WideStringView pluginID) {
  return open(kSaveRowSQL, {WideString(pluginID)});
}

ado::Recordset* TTemplateStore::OpenProperties(WideStringView pluginID, bool withData) {
  return open(withData ? kPropertiesWithDataSQL : kPropertiesSQL, {WideString(pluginID)});
}

ado::Recordset* TTemplateStore::OpenSchemaRow(TSchemaColumns columns) {
  const TLoaderQuery query = SchemaRowQuery(columns);
  return open(query.SQL, query.Values);
}

ado::Recordset* TTemplateStore::OpenFamilies() {
  return open(kFamiliesSQL);
}

ado::Recordset* TTemplateStore::OpenPublicTemplates(bool admin, WideStringView userID) {
  if (admin) return open(kPublicSQL);
  return open(kPublicSQL + WideString(kPublicOfUserFilter), {WideString(userID)});
}

ado::Recordset* TTemplateStore::OpenPrivateTemplates(bool admin, WideStringView userID) {
  if (admin) return open(kUnsharedSQL);
  return open(kPrivateOfUserSQL, {WideString(userID)});
}

std::optional<WideString> TTemplateStore::NameOf(WideStringView pluginID) {
  if (holdsNul(pluginID)) return std::nullopt;
  ado::Recordset* rs = open(kNameSQL, {WideString(pluginID)});
  if (!hasRow(rs)) return std::nullopt;
  return GetFieldAsWide(rs->field(0L));
}

WideString TTemplateStore::IdOf(WideStringView family, WideStringView name) {
  if (holdsNul(family) || holdsNul(name)) return {};
  ado::Recordset* rs = open(kIdByNameSQL, {WideString(family), WideString(name)});
  if (!hasRow(rs)) return {};
  // The name as stored wins; one in another case only where it is the only one (rows
  // of one family and name are copies, of which the first is taken).
  WideString first, firstFamily, firstName;
  bool several = false;
  for (; !rs->atEOF(); rs->MoveNext()) {
    // Fixed-width keys come back padded on some databases.
    const WideString id = WideTrim(GetFieldAsWide(rs->field(0L)));
    const WideString rowFamily = GetFieldAsWide(rs->field(1L));
    const WideString rowName = GetFieldAsWide(rs->field(2L));
    if (rowFamily == family && rowName == name) return id;
    if (first.empty()) {
      first = id;
      firstFamily = rowFamily;
      firstName = rowName;
    } else if (rowFamily != firstFamily || rowName != firstName) {
      several = true;
    }
  }
  return several ? WideString() : first;
}

std::optional<int> TTemplateStore::TypeOf(WideStringView pluginID) {
  if (holdsNul(pluginID)) return std::nullopt;
  ado::Recordset* rs = open(kTypeSQL, {WideString(pluginID)});
  if (!rs) throw EDataMgrError(TranslateToWide(data_mgr_msg::kUnrecoverable));
  if (rs->atEOF()) return std::nullopt;
  const Variant type = rs->field(0L).Value();
  if (type.isNull() || type.isEmpty()) return std::nullopt;
  return type.toInt32();
}

bool TTemplateStore::Exists(int pluginType, WideStringView family, WideStringView templateType,
                            WideStringView userID, WideStringView name) {
  if (holdsNul(family) || holdsNul(templateType) || holdsNul(userID) || holdsNul(name))
    return false;
  std::vector<WideString> values{WideString(family), WideString(userID)};
  // The type is a number of the code's own, never a text from anyone.
  WideString sql = u"SELECT COUNT(*) FROM PLUGIN WHERE TYPE = " + number(pluginType) +
                   u" AND FAMILY = ? AND USERID = ? AND ";
  if (!templateType.empty()) {
    sql += u"TEMPLATE = ? AND ";
    values.emplace_back(templateType);
  }
  sql += u"NAME = ?";
  values.emplace_back(name);
  ado::Recordset* rs = open(sql, values);
  return hasRow(rs) && FieldAsInteger(rs->field(0L)) > 0;
}

bool TTemplateStore::Insert(const TTemplatePlugInData& record, WideStringView author,
                            WideStringView company, const Variant* data) {
  refuseNul({record.PluginID, record.Name, record.Family, record.UserID, record.DataCode, author,
             company});
  ado::Recordset* found = OpenRow(record.PluginID);
  if (!found) return false;
  ado::Recordset& rs = *found;
  rs.AddNew();
  setText(rs, u"PLUGINID", record.PluginID);
  setText(rs, u"NAME", record.Name);
  setText(rs, u"FAMILY", record.Family);
  setValue(rs, u"TYPE", Variant(static_cast<int>(record.PluginType)));
  setText(rs, u"USERID", record.UserID);
  setValue(rs, u"CREATEDATE", Variant::fromDate(record.CreateDate));
  setValue(rs, u"MODIFYDATE", Variant::fromDate(record.ModifyDate));
  setText(rs, u"AUTHOR", author);
  setText(rs, u"COMPANY", company);
  setValue(rs, u"VERSION", Variant(static_cast<int>(record.Version)));
  setValue(rs, u"COMPANYVERSION", Variant(0));
  setText(rs, u"DATACODE", record.DataCode);
  setText(rs, u"DEV", u"T");
  setText(rs, u"TEMPLATE", TemplateTypeText(record.OutputType));
  if (data) setValue(rs, u"DATA", *data);
  rs.Update();
  m_manager.InsertExecute();
  return !m_manager.bConnectionLost();
}

void TTemplateStore::WriteFile(int version, const Variant& data) {
  ado::Recordset& rs = *current();
  setValue(rs, u"MODIFYDATE", Variant::fromDate(nowAsDate()));
  setValue(rs, u"VERSION", Variant(version + 1));
  setValue(rs, u"DATA", data);
  rs.Update();
  // One statement writes the row only while it still holds the version read.
  m_manager.UpdateExecute();
}

void TTemplateStore::WriteTemplateType(int version, WideStringView templateText) {
  refuseNul({templateText});
  ado::Recordset& rs = *current();
  setValue(rs, u"MODIFYDATE", Variant::fromDate(nowAsDate()));
  setValue(rs, u"VERSION", Variant(version + 1));
  setText(rs, u"TEMPLATE", templateText);
  rs.Update();
  m_manager.UpdateExecute();
}

void TTemplateStore::WriteProperties(const TTemplateProperties& values, unsigned changes,
                                     const Variant* data) {
  refuseNul({values.Name, values.Family, values.OwnerID, values.MainTable});
  ado::Recordset& rs = *current();
  setValue(rs, u"MODIFYDATE", Variant::fromDate(nowAsDate()));
  if (changes & pcOutputType) setText(rs, u"TEMPLATE", TemplateTypeText(values.OutputType));
  if (changes & pcName) setText(rs, u"NAME", values.Name);
  if (changes & pcFamily) setText(rs, u"FAMILY", values.Family);
  if (changes & pcOwner) setText(rs, u"USERID", values.OwnerID);
  if (data) {
    setText(rs, u"DATACODE", values.MainTable);
    setValue(rs, u"DATA", *data);
  }
  rs.Update();
  m_manager.UpdateExecute();
}

bool TTemplateStore::SetOwner(WideStringView pluginID, WideStringView owner) {
  refuseNul({owner});
  if (holdsNul(pluginID)) return false;
  ado::Recordset* rs = OpenRow(pluginID);
  if (!hasRow(rs)) return false;
  setText(*rs, u"USERID", owner);
  rs->Update();
  // The row is changed, never inserted again.
  m_manager.UpdateExecute();
  return !m_manager.bConnectionLost();
}

long TTemplateStore::Delete(WideStringView pluginID) {
  if (holdsNul(pluginID)) return 0;
  // The key goes as UTF-8 in the delete statement's quoted literal (the form the delete
  // transfer carries, which the manager parses back to check): an id in any script
  // names its own row.
  return m_manager.DoDelete(utf16ToUtf8(pluginID), "PLUGINID", "PLUGIN");
}

void TTemplateStore::ClearSchemaRebuildFlag() {
  ado::Recordset* rs = OpenSchemaRow(TSchemaColumns::RebuildFlag);
  if (!rs) return;
  rs->MoveFirst();
  if (rs->atEOF()) return;
  rs->Update({u"DATACODE"}, {Variant::null()});
  m_manager.UpdateExecute();
}

}  // namespace qdx
