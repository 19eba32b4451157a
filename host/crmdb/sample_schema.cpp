#include "host/crmdb/sample_schema.h"

#include <chrono>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "platform/ado/ado_defs.h"
#include "platform/ado/provider.h"
#include "platform/base/date_time.h"
#include "platform/base/xml_escape.h"

namespace qdx::crmdb {
namespace {

struct Field {
  const char* name;
  const char* displayName;
  int type;
};

struct Join {
  const char* type;
  bool hidden;
  const char* fromField;
  const char* toTable;
  const char* toField;
};

struct Table {
  const char* name;
  const char* displayName;
  std::vector<Field> fields;
  std::vector<Field> calcFields;
  std::vector<Join> joins;
};

constexpr int kId = ado::adChar;
constexpr int kText = ado::adVarChar;
constexpr int kDate = ado::adDBTimeStamp;
constexpr int kReal = ado::adDouble;
constexpr int kInt = ado::adInteger;

// CONTACT and ACCOUNT join each other (the dialogs must not loop), CONTACT reaches
// ADDRESS both directly and through ACCOUNT, and the creator's join is hidden.
const std::vector<Table>& tables() {
  static const std::vector<Table> list = {
      {"CONTACT",
       "Contact",
       {{"CONTACTID", "Contact ID", kId},
        {"ACCOUNTID", "Account ID", kId},
        {"ACCOUNT", "Account", kText},
        {"SALUTATION", "Salutation", kText},
        {"FIRSTNAME", "First Name", kText},
        {"LASTNAME", "Last Name", kText},
        {"TITLE", "Title", kText},
        {"DEPARTMENT", "Department", kText},
        {"EMAIL", "E-mail", kText},
        {"SECONDARYEMAIL", "Secondary E-mail", kText},
        {"WORKPHONE", "Work Phone", kText},
        {"HOMEPHONE", "Home Phone", kText},
        {"MOBILE", "Mobile", kText},
        {"FAX", "Fax", kText},
        {"DONOTSOLICIT", "Do Not Solicit", kId},
        {"DONOTEMAIL", "Do Not E-mail", kId},
        {"DONOTMAIL", "Do Not Mail", kId},
        {"DONOTFAX", "Do Not Fax", kId},
        {"ADDRESSID", "Address ID", kId},
        {"ACCOUNTMANAGERID", "Account Manager ID", kId},
        {"CREATEDATE", "Create Date", kDate},
        {"CREATEUSER", "Create User", kId},
        {"MODIFYDATE", "Modify Date", kDate}},
       {{"FULLNAME", "Full Name", kText}},
       {{"left", false, "ACCOUNTID", "ACCOUNT", "ACCOUNTID"},
        {"left", false, "ADDRESSID", "ADDRESS", "ADDRESSID"},
        {"left", false, "ACCOUNTMANAGERID", "USERINFO", "USERID"},
        {"left", true, "CREATEUSER", "USERINFO", "USERID"}}},
      {"ACCOUNT",
       "Account",
       {{"ACCOUNTID", "Account ID", kId},
        {"ACCOUNT", "Account", kText},
        {"TYPE", "Type", kText},
        {"INDUSTRY", "Industry", kText},
        {"MAINPHONE", "Main Phone", kText},
        {"FAX", "Fax", kText},
        {"WEBADDRESS", "Web Address", kText},
        {"ADDRESSID", "Address ID", kId},
        {"ACCOUNTMANAGERID", "Account Manager ID", kId},
        {"CREATEDATE", "Create Date", kDate},
        {"MODIFYDATE", "Modify Date", kDate}},
       {},
       {{"left", false, "ACCOUNTID", "CONTACT", "ACCOUNTID"},
        {"left", false, "ADDRESSID", "ADDRESS", "ADDRESSID"},
        {"left", false, "ACCOUNTMANAGERID", "USERINFO", "USERID"}}},
      {"ADDRESS",
       "Address",
       {{"ADDRESSID", "Address ID", kId},
        {"ENTITYID", "Entity ID", kId},
        {"TYPE", "Type", kText},
        {"DESCRIPTION", "Description", kText},
        {"ADDRESS1", "Address 1", kText},
        {"ADDRESS2", "Address 2", kText},
        {"ADDRESS3", "Address 3", kText},
        {"CITY", "City", kText},
        {"STATE", "State", kText},
        {"POSTALCODE", "Postal Code", kText},
        {"COUNTY", "County", kText},
        {"COUNTRY", "Country", kText}},
       {},
       {{"left", false, "ENTITYID", "CONTACT", "CONTACTID"}}},
      {"LEAD",
       "Lead",
       {{"LEADID", "Lead ID", kId},
        {"COMPANY", "Company", kText},
        {"FIRSTNAME", "First Name", kText},
        {"LASTNAME", "Last Name", kText},
        {"TITLE", "Title", kText},
        {"EMAIL", "E-mail", kText},
        {"WORKPHONE", "Work Phone", kText},
        {"HOMEPHONE", "Home Phone", kText},
        {"FAX", "Fax", kText},
        {"LEAD_ADDRESSID", "Lead Address ID", kId},
        {"ACCOUNTMANAGERID", "Account Manager ID", kId},
        {"CREATEDATE", "Create Date", kDate}},
       {{"FULLNAME", "Full Name", kText}},
       {{"left", false, "LEAD_ADDRESSID", "LEAD_ADDRESS", "LEAD_ADDRESSID"},
        {"left", false, "ACCOUNTMANAGERID", "USERINFO", "USERID"}}},
      {"LEAD_ADDRESS",
       "Lead Address",
       {{"LEAD_ADDRESSID", "Lead Address ID", kId},
        {"LEADID", "Lead ID", kId},
        {"DESCRIPTION", "Description", kText},
        {"ADDRESS1", "Address 1", kText},
        {"ADDRESS2", "Address 2", kText},
        {"CITY", "City", kText},
        {"STATE", "State", kText},
        {"POSTALCODE", "Postal Code", kText},
        {"COUNTRY", "Country", kText}},
       {},
       {{"left", false, "LEADID", "LEAD", "LEADID"}}},
      {"OPPORTUNITY",
       "Opportunity",
       {{"OPPORTUNITYID", "Opportunity ID", kId},
        {"ACCOUNTID", "Account ID", kId},
        {"DESCRIPTION", "Description", kText},
        {"STATUS", "Status", kText},
        {"STAGE", "Stage", kText},
        {"SALESPOTENTIAL", "Sales Potential", kReal},
        {"CLOSEPROBABILITY", "Close Probability", kInt},
        {"ESTIMATEDCLOSE", "Estimated Close", kDate},
        {"ACCOUNTMANAGERID", "Account Manager ID", kId}},
       {},
       {{"inner", false, "ACCOUNTID", "ACCOUNT", "ACCOUNTID"},
        {"left", false, "ACCOUNTMANAGERID", "USERINFO", "USERID"}}},
      {"USERINFO",
       "User",
       {{"USERID", "User ID", kId},
        {"USERNAME", "User Name", kText},
        {"FIRSTNAME", "First Name", kText},
        {"LASTNAME", "Last Name", kText},
        {"TITLE", "Title", kText},
        {"USERCOMPANY", "Company", kText},
        {"DEPARTMENT", "Department", kText},
        {"EMAIL", "E-mail", kText},
        {"PHONE", "Phone", kText},
        {"FAX", "Fax", kText},
        {"ADDRESSID", "Address ID", kId}},
       {},
       {{"left", false, "ADDRESSID", "ADDRESS", "ADDRESSID"}}},
  };
  return list;
}

const Table& tableNamed(std::string_view name) {
  for (const Table& t : tables())
    if (name == t.name) return t;
  throw CrmDbError("The sample schema joins the unknown table " + std::string(name) + ".");
}

const char* fieldDisplayName(const Table& table, std::string_view field) {
  for (const Field& f : table.fields)
    if (field == f.name) return f.displayName;
  throw CrmDbError("The sample schema joins the unknown field " + std::string(table.name) + "." +
                   std::string(field) + ".");
}

void attribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendXmlEscaped<char>(out, value, EscapeQuotes::Yes);
  out += '"';
}

void fields(std::string& out, const char* tag, const std::vector<Field>& list) {
  out += "    <";
  out += tag;
  out += ">\r\n";
  for (const Field& f : list) {
    out += "      <Field";
    attribute(out, "name", f.name);
    attribute(out, "displayname", f.displayName);
    attribute(out, "fieldtype", std::to_string(f.type));
    out += "/>\r\n";
  }
  out += "    </";
  out += tag;
  out += ">\r\n";
}

}  // namespace

std::string sampleSchemaXml() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QDDBSchema>\r\n";
  for (const Table& t : tables()) {
    out += "  <Table";
    attribute(out, "name", t.name);
    attribute(out, "displayname", t.displayName);
    out += ">\r\n";
    fields(out, "Fields", t.fields);
    fields(out, "CalcFields", t.calcFields);
    out += "    <JoinData>\r\n";
    for (const Join& j : t.joins) {
      const Table& to = tableNamed(j.toTable);
      out += "      <Join";
      attribute(out, "type", j.type);
      attribute(out, "hidden", j.hidden ? "TRUE" : "FALSE");
      out += ">\r\n        <From";
      attribute(out, "field", j.fromField);
      attribute(out, "fielddisplayname", fieldDisplayName(t, j.fromField));
      out += "/>\r\n        <To";
      attribute(out, "table", to.name);
      attribute(out, "field", j.toField);
      attribute(out, "tabledisplayname", to.displayName);
      attribute(out, "fielddisplayname", fieldDisplayName(to, j.toField));
      out += "/>\r\n      </Join>\r\n";
    }
    out += "    </JoinData>\r\n  </Table>\r\n";
  }
  out += "</QDDBSchema>\r\n";
  return out;
}

void storeSchema(std::u16string_view connectionString) {
  const std::string xml = sampleSchemaXml();
  const ado::DbBytes data(xml.begin(), xml.end());
  // MODIFYDATE is compared with the clients' file times, which are local.
  const ado::DbDate now{dateFromTime(localTimeNow())};
  auto session = ado::openSession(ado::ConnectionProperties::parse(connectionString));
  session->beginTransaction();
  const ado::ExecResult updated = session->execute(
      "UPDATE PLUGIN SET DATA = ?, MODIFYDATE = ?, DATACODE = NULL WHERE PLUGINID = ?",
      {{"", data}, {"", now}, {"", kSchemaPluginId}});
  if (updated.affected == 0)
    session->execute(
        "INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, USERID, CREATEDATE, MODIFYDATE, "
        "SYSTEM, DATA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {{"", kSchemaPluginId},
         {"", kSchemaFileName},
         {"", "System"},
         {"", 0},
         {"", kAdminUserId},
         {"", now},
         {"", now},
         {"", "T"},
         {"", data}});
  session->commitTransaction();
}

}  // namespace qdx::crmdb
