#include "ui/frontend/dialog/template_rows.h"

#include "document/properties/mail_merge_doc_prop.h"
#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/forms_util.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/mail_merge_session.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

// A template's output as PLUGIN.TEMPLATE names it.
enum { kOutputEmail = 0, kOutputFax = 1, kOutputLetter = 2 };

constexpr char16_t kTemplateRowSQL[] = u"SELECT * FROM PLUGIN WHERE (TYPE = 25) AND PLUGINID = ?";
constexpr char16_t kTemplateNameSQL[] = u"SELECT NAME FROM PLUGIN WHERE PLUGINID = ?";
constexpr char16_t kTemplateByNameSQL[] =
    u"SELECT PLUGINID FROM PLUGIN WHERE (UPPER(NAME) = ?) AND (UPPER(FAMILY) = ?)";
constexpr char16_t kPluginByNameSQL[] =
    u"SELECT PLUGINID FROM PLUGIN WHERE (UPPER(FAMILY) = ?) AND (UPPER(NAME) = ?)";
constexpr char16_t kOpportunitySQL[] =
    u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = ?";
constexpr char16_t kLibraryAttachmentsSQL[] =
    u"SELECT  A1.PLUGINATTACHID, A1.PLUGINID, A1.FILEID, A2.FILENAME, A2.FILESIZE, A3.FULLPATH "
    u"FROM PLUGINATTACHMENT A1 INNER JOIN "
    u"LIBRARYDOCS A2 ON A1.FILEID = A2.FILEID INNER JOIN "
    u"LIBRARYDIRS A3 ON A2.DIRID = A3.DIRID "
    u"WHERE (A1.PLUGINID = ?) AND (A1.TYPE = 1)";
constexpr char16_t kStoredAttachmentsSQL[] =
    u"SELECT PLUGINATTACHID, PLUGINID, FILENAME, FILESIZE "
    u"FROM PLUGINATTACHMENT "
    u"WHERE(PLUGINID = ?) AND (TYPE = 0)";

WideString text(ado::Recordset& rs, const char16_t* column) {
  return GetFieldAsWide(rs.field(column));
}

std::int32_t number(ado::Recordset& rs, const char16_t* column) {
  const Variant value = rs.field(column).Value();
  return value.isNull() || value.isEmpty() ? 0 : value.toInt32();
}

// "family:name" split at the first colon; false unless both parts are there.
bool splitFamilyAndName(WideStringView text, WideString& family, WideString& name) {
  const auto colon = text.find(u':');
  if (colon == WideStringView::npos) return false;
  family = WideString(text.substr(0, colon));
  name = WideString(text.substr(colon + 1));
  return !family.empty() && !name.empty();
}

// The first row's column; empty when there is no row.
WideString firstText(const TMailMergeSession& session, const TLoaderQuery& query,
                     const char16_t* column) {
  WideString value;
  session.SelectRows(query, [&](ado::Recordset& rs) {
    value = text(rs, column);
    return false;
  });
  return value;
}

}  // namespace

WideString TemplateNameOf(const TMailMergeSession& session, WideStringView pluginID) {
  return firstText(session, {kTemplateNameSQL, {WideString(pluginID)}}, u"NAME");
}

WideString TemplateIDByName(const TMailMergeSession& session, WideStringView familyAndName,
                            WideString& name) {
  WideString family;
  if (!splitFamilyAndName(familyAndName, family, name)) return {};
  return firstText(session, {kTemplateByNameSQL, {WideUpperCase(name), WideUpperCase(family)}},
                   u"PLUGINID");
}

WideString FindPluginIDByName(const TMailMergeSession& session, WideStringView familyAndName) {
  WideString family, name;
  if (!splitFamilyAndName(familyAndName, family, name)) return {};
  WideString pluginID;
  session.SelectRows({kPluginByNameSQL, {WideUpperCase(family), WideUpperCase(name)}},
                     [&](ado::Recordset& rs) {
                       pluginID = WideTrim(GetFieldAsWide(rs.field(0L)));
                       return false;
                     });
  return pluginID;
}

WideString OpportunityDescription(const TMailMergeSession& session, WideStringView id) {
  return firstText(session, {kOpportunitySQL, {WideString(id)}}, u"DESCRIPTION");
}

WideString RecordNameOf(const TMailMergeSession& session, const TMainTableInfo& t,
                        WideStringView id) {
  // Without a template there is no main table to look the record up in.
  if (t.MainTableName.empty() || t.MainTableBindField.empty()) return {};
  WideString name;
  try {
    const WideString sql =
        WideFormat(u"SELECT %s AS FIRSTNAME, %s AS LASTNAME FROM %s WHERE %s = ?",
                   {PlainSQLName(t.FirstNameField), PlainSQLName(t.LastNameField),
                    PlainSQLName(t.MainTableName), PlainSQLName(t.MainTableBindField)});
    session.SelectRows({sql, {WideString(id)}}, [&](ado::Recordset& rs) {
      name = WideTrim(text(rs, u"FIRSTNAME") + u" " + text(rs, u"LASTNAME"));
      return false;
    });
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateToWide(mail_merge_msg::kLookupDataError) + ExceptionMessageText(E));
    return {};
  }
  return name;
}

TTemplateDefaults LoadTemplateProperties(const TMailMergeSession& session,
                                         WideStringView pluginID) {
  TTemplateDefaults defaults;
  // The local copy the template manager keeps, when it has one.
  const WideString fileName = TFormTemplates::TemplateCacheFileName(pluginID);
  const bool existed = WideFileExists(fileName);
  bool found = false;
  Variant data;
  session.SelectRows({kTemplateRowSQL, {WideString(pluginID)}}, [&](ado::Recordset& rs) {
    found = true;
    if (!existed) data = rs.field(u"DATA").Value();
    const WideString kind = WideUpperCase(text(rs, u"TEMPLATE"));
    defaults.OutputType = kind == u"FAX"     ? kOutputFax
                          : kind == u"EMAIL" ? kOutputEmail
                                             : kOutputLetter;
    const WideString mainTable = text(rs, u"DATACODE");
    if (!mainTable.empty()) defaults.MainTable = mainTable;
    return false;
  });
  // Without a row and without a copy there is no file to read.
  if (!found && !existed) return defaults;
  bool created = false;
  try {
    if (!existed) {
      std::vector<BYTE> bytes;
      if (!data.isNull() && !data.isEmpty())
        bytes = readAllBytes(OleVariantToMemoryStream(data, u"").get());
      created = true;
      writeFileAtomically(
          pathFromWide(fileName),
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
          FileAccess::OwnerOnly, Durability::Unsynced);
    }
    TMailMergeDocProp properties;
    properties.LoadFromFile(fileName);
    if (properties.EmailFormat == 0)
      defaults.EmailFormat = u"HTML";
    else if (properties.EmailFormat == 2)
      defaults.EmailFormat = u"Rich Text";
    defaults.From = properties.From;
    defaults.Subject = properties.Subject;
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
  // Only a copy made here goes again; the template manager's stays.
  if (created) WideDeleteFile(fileName);
  return defaults;
}

void LoadTemplateAttachments(const TMailMergeSession& session, WideStringView pluginID,
                             TTemplateAttachments& attachments) {
  attachments.Clear();
  const WideString id(pluginID);
  session.SelectRows({kLibraryAttachmentsSQL, {id}}, [&](ado::Recordset& rs) {
    TTemplateAttachmentItem& item = attachments.Add();
    item.AttachmentType_ = atLibraryAttachment;
    item.FileName = text(rs, u"FILENAME");
    item.PLUGINATTACHID = text(rs, u"PLUGINATTACHID");
    item.PluginID = text(rs, u"PLUGINID");
    item.FileID = text(rs, u"FILEID");
    item.FileSize = number(rs, u"FILESIZE");
    item.FullPath = text(rs, u"FULLPATH");
    return true;
  });
  session.SelectRows({kStoredAttachmentsSQL, {id}}, [&](ado::Recordset& rs) {
    TTemplateAttachmentItem& item = attachments.Add();
    item.AttachmentType_ = atRegularAttachment;
    item.FileName = text(rs, u"FILENAME");
    item.PLUGINATTACHID = text(rs, u"PLUGINATTACHID");
    item.PluginID = text(rs, u"PLUGINID");
    item.FileSize = number(rs, u"FILESIZE");
    return true;
  });
}

}  // namespace qdx
