#include "host/crmdb/sample_menus.h"

namespace qdx::crmdb {

namespace {

std::string entry(const std::string& caption, const std::string& fieldName,
                  const std::string& element) {
  return "<MENU><DISPLAYNAME><![CDATA[" + caption + "]]></DISPLAYNAME><MERGEFIELDNAME>\"" +
         fieldName + "\"</MERGEFIELDNAME>" + element + "</MENU>";
}

std::string regular(const std::string& name) {
  return "<QDXMergeField name=\"" + name +
         "\" calculated=\"false\" formatType=\"0\" formatString=\"\"></QDXMergeField>";
}

constexpr char kSeparator[] = "<MENU><DISPLAYNAME>-- separator --</DISPLAYNAME></MENU>";

}  // namespace

std::vector<SampleFieldMenu> sampleFieldMenus() {
  const std::string contact =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MENUS>" +
      entry("First Name", "Contact_First Name", regular("FIRSTNAME")) +
      entry("Last Name", "Contact_Last Name", regular("LASTNAME")) +
      entry("Salutation", "Contact_Salutation", regular("SALUTATION")) + kSeparator +
      entry("Account", "Contact_Account_Account",
            "<QDXMergeField name=\"ACCOUNT\" calculated=\"false\" formatType=\"0\" "
            "formatString=\"\"><Join type=\"inner\"><From table=\"CONTACT\" field=\"ACCOUNTID\" />"
            "<To table=\"ACCOUNT\" field=\"ACCOUNTID\" /></Join></QDXMergeField>") +
      kSeparator +
      entry("User Default Outlook Signature", "Outlook Signature",
            "<QDXMergeField source=\"QDXSPECIAL\" name=\"OUTLOOK_SIGNATURE\" calculated=\"false\" "
            "formatType=\"0\" formatString=\"\"></QDXMergeField>") +
      "</MENUS>\n";
  // Written by an older tool that declared another encoding. The column keeps the
  // menu's characters (UTF-8 here), a French caption among them.
  const std::string lead =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<MENUS>" +
      entry("First Name", "Lead_First Name", regular("FIRSTNAME")) +
      entry("Last Name", "Lead_Last Name", regular("LASTNAME")) +
      entry("Company", "Lead_Company", regular("COMPANY")) +
      entry("Soci\xC3\xA9t\xC3\xA9", "Lead_Soci\xC3\xA9t\xC3\xA9", regular("COMPANY")) +
      "</MENUS>\n";
  return {{"CONTACT", contact}, {"LEAD", lead}};
}

}  // namespace qdx::crmdb
