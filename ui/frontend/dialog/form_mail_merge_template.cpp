// The main dialog's template: applying one (its main table, subjects, sender,
// attachments and default output) and single-document mode, in which the host names
// the template, the record and the output through CreateDocument. Every value the
// host hands in reaches the database as a bound parameter.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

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
#include "ui/framework/button_edit.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/templates/storage/template_attachment_ops.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

// A template's output as PLUGIN.TEMPLATE names it.
enum { kOutputEmail = 0, kOutputFax = 1, kOutputLetter = 2 };

constexpr char16_t kOpportunitySQL[] =
    u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = ?";
WideString text(ado::Recordset& rs, const char16_t* column) {
  return GetFieldAsWide(rs.field(column));
}

void showLookupError(const std::exception& E) {
  ShowErrorMessage(TranslateToWide(kLookupDataError) + ExceptionMessageText(E));
}

// "family:name" split at the first colon; false unless both parts are there.
bool splitFamilyAndName(WideStringView text, WideString& family, WideString& name) {
  const auto colon = text.find(u':');
  if (colon == WideStringView::npos) return false;
  family = WideString(text.substr(0, colon));
  name = WideString(text.substr(colon + 1));
  return !family.empty() && !name.empty();
}

}  // namespace

// --- Queries -----------------------------------------------------------------------------

bool TFormMailMerge::SelectRows(const TLoaderQuery& query,
                                const std::function<bool(ado::Recordset&)>& row) {
  try {
    auto manager = NewDataMgr();
    const ado::RecordsetPtr rs = DataMgrRunner(*manager)(query);
    if (!rs) return false;
    if (rs->RecordCount() <= 0) return true;
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
      if (!row(*rs)) break;
    return true;
  } catch (const std::exception& E) {
    showLookupError(E);
    return false;
  }
}

// --- Single-document mode ----------------------------------------------------------------

void TFormMailMerge::ApplySingleDocumentSettings() {
  // A template, record or group the host named but the database does not hold leaves
  // the choice as the show set it; the user is told, or a merge would quietly cover
  // whatever that choice is.
  if (!SingleTemplate.empty()) {
    const bool found = SingleTemplate.find(u':') == WideString::npos
                           ? SelectTemplateByID(SingleTemplate)
                           : SelectTemplateByName(SingleTemplate);
    if (!found)
      ShowErrorMessage(WideFormat(TranslateToWide(kSingleTemplateNotFound), {SingleTemplate}));
  }
  m_historyRecord->setChecked(SingleRecordHistory);
  findChild<QLineEdit*>(QStringLiteral("EditHistoryRegarding"))->setText(qs(SingleRegarding));
  if (!SingleEntityID.empty() && !SingleEntityIDType.empty()) {
    bool found = true;
    if (SameText(SingleEntityIDType, u"CONTACT") || SameText(SingleEntityIDType, u"LEAD"))
      found = SelectRecordByID(SingleEntityID, SingleEntityIDType);
    else if (SameText(SingleEntityIDType, u"OPPORTUNITY"))
      found = SelectOpportunityByID(SingleEntityID);
    else if (SameText(SingleEntityIDType, u"GROUP"))
      found = SelectGroupByID(SingleEntityID);
    // Without a template there is no main table to look the record up in.
    if (!found && m_templateChosen)
      ShowErrorMessage(WideFormat(TranslateToWide(kSingleRecordNotFound),
                                  {WideLowerCase(SingleEntityIDType), SingleEntityID}));
  }
  const std::pair<const char16_t*, TOutput> outputs[] = {
      {u"PRINTER", outPrinter}, {u"FAX", outFax}, {u"EMAIL", outEmail}};
  for (const auto& [name, output] : outputs) {
    if (!SameText(SingleType, name)) continue;
    m_outputTo->setCurrentIndex(output);
    ComboBoxOutputToChange();
    break;
  }
}

bool TFormMailMerge::SelectTemplateByID(WideStringView pluginID) {
  WideString name;
  try {
    auto manager = NewDataMgr();
    name = TTemplateStore(*manager).NameOf(pluginID).value_or(WideString());
  } catch (const std::exception& E) {
    showLookupError(E);
  }
  if (name.empty()) return false;
  TemplatePluginID = WideString(pluginID);
  m_template->setText(qs(name));
  ApplyTemplate();
  return true;
}

bool TFormMailMerge::SelectTemplateByName(WideStringView familyAndName) {
  const WideString pluginID = FindPluginIDByName(familyAndName);
  if (pluginID.empty()) return false;
  WideString family, name;
  splitFamilyAndName(familyAndName, family, name);
  TemplatePluginID = pluginID;
  m_template->setText(qs(name));
  ApplyTemplate();
  return true;
}

bool TFormMailMerge::SelectRecordByID(WideStringView id, WideStringView idType) {
  const TMainTableInfo& t = m_mainTable;
  // Without a template there is no main table to look the record up in.
  if (t.MainTableName.empty() || t.MainTableBindField.empty()) return false;
  WideString name;
  try {
    const WideString sql =
        WideFormat(u"SELECT %s AS FIRSTNAME, %s AS LASTNAME FROM %s WHERE %s = ?",
                   {PlainSQLName(t.FirstNameField), PlainSQLName(t.LastNameField),
                    PlainSQLName(t.MainTableName), PlainSQLName(t.MainTableBindField)});
    SelectRows({sql, {WideString(id)}}, [&](ado::Recordset& rs) {
      name = WideTrim(text(rs, u"FIRSTNAME") + u" " + text(rs, u"LASTNAME"));
      return false;
    });
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateToWide(kLookupDataError) + ExceptionMessageText(E));
    return false;
  }
  if (name.empty()) return false;
  // Set directly: the host named the record, nothing is to be looked up again.
  m_currentEntityID = WideString(id);
  m_currentEntityName = name;
  m_currentEntityType = WideString(idType);
  UpdateCurrentRecordCaption();
  EnableControlEditing(m_currentContact, EditMode::ReadWrite, ReadOnlyLook::Plain);
  CheckAndClick(m_currentContact);
  return true;
}

bool TFormMailMerge::SelectOpportunityByID(WideStringView id) {
  WideString description;
  SelectRows({kOpportunitySQL, {WideString(id)}}, [&](ado::Recordset& rs) {
    description = text(rs, u"DESCRIPTION");
    return false;
  });
  if (description.empty()) return false;
  CurrentOpportunityID = WideString(id);
  CurrentOpportunityName = description;
  EnableControlEditing(m_specific, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (!SelectLookupEntry(u"Opportunity")) return false;
  // Ticking Specific runs the lookup-table change, which takes the opportunity.
  CheckAndClick(m_specific);
  return true;
}

WideString TFormMailMerge::FindPluginIDByName(WideStringView familyAndName) {
  WideString family, name;
  if (!splitFamilyAndName(familyAndName, family, name)) return {};
  try {
    auto manager = NewDataMgr();
    return TTemplateStore(*manager).IdOf(family, name);
  } catch (const std::exception& E) {
    showLookupError(E);
    return {};
  }
}

bool TFormMailMerge::SelectGroupByID(WideStringView id) {
  WideString groupID(id);
  if (groupID.find(u':') != WideString::npos) groupID = FindPluginIDByName(groupID);
  if (groupID.empty()) return false;
  for (int i = 0; i < m_specificGroups->count(); ++i) {
    if (!SameText(m_specificGroups->itemData(i).toString().toStdU16String(), groupID)) continue;
    m_specificGroups->setCurrentIndex(i);
    EnableControlEditing(m_specificGroup, EditMode::ReadWrite, ReadOnlyLook::Plain);
    m_specificGroup->setChecked(true);
    ComboBoxSpecificGroupChange();
    HandleMergeWithRadioGroupChange(m_specificGroup);
    return true;
  }
  return false;
}

// --- Applying a template -----------------------------------------------------------------

void TFormMailMerge::ApplyTemplate() {
  EnableMergeControls();
  const TTemplateDefaults defaults = LoadTemplateProperties(TemplatePluginID);
  LoadTemplateAttachments(TemplatePluginID);
  ApplyTemplateDefaults(defaults.From, defaults.Subject, defaults.OutputType, defaults.EmailFormat);
  m_templateChosen = true;
  ApplyMainTable(defaults.MainTable);
  m_pages->tabBar()->update();
}

TTemplateDefaults TFormMailMerge::LoadTemplateProperties(WideStringView pluginID) {
  TTemplateDefaults defaults;
  bool found = false;
  Variant data;
  try {
    auto manager = NewDataMgr();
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

void TFormMailMerge::LoadTemplateAttachments(WideStringView pluginID) {
  m_attachments.Clear();
  try {
    auto manager = NewDataMgr();
    TTemplateAttachmentEnv env;
    env.Manager = manager.get();
    LoadAttachments(env, pluginID, m_attachments);
  } catch (const std::exception& E) {
    showLookupError(E);
  }
}

void TFormMailMerge::ApplyTemplateDefaults(const WideString& from, const WideString& subject,
                                           int outputType, const WideString& emailFormat) {
  m_emailSubject->setText(qs(subject));
  m_emailSubject->setModified(true);
  m_faxSubject->setText(qs(subject));
  m_faxSubject->setModified(true);
  if (!from.empty()) {
    m_emailFrom->setText(qs(from));
    m_emailFrom->setModified(true);
  }
  // Only the list's choice follows the template; the stored format code stays.
  const int format = WideUpperCase(emailFormat) == u"HTML" ? 0 : 1;
  if (format < m_emailFormatList->count()) m_emailFormatList->setCurrentIndex(format);
  ShowAttachmentList();

  int output = outFile;
  switch (outputType) {
    case kOutputEmail:
      if (m_emailSystem != 0) output = outEmail;
      break;
    case kOutputFax:
      if (FaxProviderReady()) output = outFax;
      break;
    default:
      RefreshPrinters();
      if (m_printersAvailable) output = outPrinter;
      break;
  }
  m_outputTo->setCurrentIndex(output);
  ComboBoxOutputToChange();
}

void TFormMailMerge::ShowAttachmentList() {
  WideString list;
  for (int i = 0; i < m_attachments.Count(); ++i) {
    const TTemplateAttachmentItem& item = m_attachments.GetItem(i);
    // A merged document's temporary file has no entry of its own.
    if (item.AttachmentType_ == atTempAttachment) continue;
    // The entry without its size, as the attachments edit removes it again.
    const WideString entry = AttachmentEntryText(item);
    if (!list.empty()) list += u"; ";
    list += entry.substr(0, entry.rfind(u" ("));
  }
  m_emailAttach->setText(qs(list));
  m_emailAttach->setModified(true);
}

}  // namespace qdx
