#include "ui/frontend/dialog/template_rows.h"

#include "document/properties/mail_merge_doc_prop.h"
#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "platform/base/private_folder.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/forms_util.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/mail_merge_session.h"
#include "ui/templates/storage/template_attachment_ops.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {
namespace {

// A template's output as PLUGIN.TEMPLATE names it.
enum { kOutputEmail = 0, kOutputFax = 1, kOutputLetter = 2 };

constexpr char16_t kOpportunitySQL[] =
    u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = ?";

WideString text(ado::Recordset& rs, const char16_t* column) {
  return GetFieldAsWide(rs.field(column));
}

void showLookupError(const std::exception& E) {
  ShowErrorMessage(TranslateToWide(mail_merge_msg::kLookupDataError) + ExceptionMessageText(E));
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
  try {
    auto manager = session.NewDataMgr();
    return TTemplateStore(*manager).NameOf(pluginID).value_or(WideString());
  } catch (const std::exception& E) {
    showLookupError(E);
    return {};
  }
}

WideString TemplateIDByName(const TMailMergeSession& session, WideStringView familyAndName,
                            WideString& name) {
  WideString family;
  if (!splitFamilyAndName(familyAndName, family, name)) return {};
  try {
    auto manager = session.NewDataMgr();
    TTemplateStore store(*manager);
    const WideString id = store.IdOf(family, name);
    // Found in any case, it shows as it is stored.
    if (!id.empty()) name = store.NameOf(id).value_or(name);
    return id;
  } catch (const std::exception& E) {
    showLookupError(E);
    return {};
  }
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
    showLookupError(E);
    return {};
  }
  return name;
}

TTemplateDefaults LoadTemplateProperties(const TMailMergeSession& session,
                                         WideStringView pluginID) {
  TTemplateDefaults defaults;
  bool found = false;
  Variant data;
  try {
    auto manager = session.NewDataMgr();
    ado::Recordset* rs = TTemplateStore(*manager).OpenTemplateRow(pluginID);
    if (rs && !rs->atEOF()) {
      found = true;
      data = rs->field(u"DATA").Value();
      const WideString kind = WideUpperCase(text(*rs, u"TEMPLATE"));
      defaults.OutputType = kind == u"FAX"     ? kOutputFax
                            : kind == u"EMAIL" ? kOutputEmail
                                               : kOutputLetter;
      const WideString mainTable = text(*rs, u"DATACODE");
      if (!mainTable.empty()) defaults.MainTable = mainTable;
    }
  } catch (const std::exception& E) {
    showLookupError(E);
  }
  // Without a row there is no file to read.
  if (!found) return defaults;
  try {
    std::vector<BYTE> bytes;
    if (!data.isNull() && !data.isEmpty())
      bytes = readAllBytes(OleVariantToMemoryStream(data, u"").get());
    // The file is read from a copy of this call's own, gone with the folder: a file
    // left under a shared name could be another dialog's or an older state of the
    // template.
    WideString temp = WideGetTempPath();
    if (temp.empty()) temp = u"/tmp/";
    const TPrivateFolder folder(pathFromWide(temp), "qdx-template-");
    const std::filesystem::path file = folder.path() / "template.dot";
    writeFileAtomically(file,
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        FileAccess::OwnerOnly, Durability::Unsynced);
    TMailMergeDocProp properties;
    properties.LoadFromFile(wideFromPath(file));
    if (properties.EmailFormat == 0)
      defaults.EmailFormat = u"HTML";
    else if (properties.EmailFormat == 2)
      defaults.EmailFormat = u"Rich Text";
    defaults.From = properties.From;
    defaults.Subject = properties.Subject;
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
  return defaults;
}

void LoadTemplateAttachments(const TMailMergeSession& session, WideStringView pluginID,
                             TTemplateAttachments& attachments) {
  attachments.Clear();
  try {
    auto manager = session.NewDataMgr();
    TTemplateAttachmentEnv env;
    env.Manager = manager.get();
    LoadAttachments(env, pluginID, attachments);
  } catch (const std::exception& E) {
    showLookupError(E);
  }
}

}  // namespace qdx
