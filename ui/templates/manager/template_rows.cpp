#include "ui/templates/manager/template_rows.h"

#include <QCoreApplication>
#include <fstream>
#include <iterator>

#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/code_page.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "platform/com/safearray.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/storage/field_values.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {

namespace msg = template_storage_msg;

namespace {

constexpr char16_t kMainTablesSQL[] =
    u"SELECT MM_MAINTABLEID, MAINTABLE_NAME, ENTITYNAME_SINGULAR FROM MM_MAINTABLE";
constexpr char16_t kContactNameSQL[] =
    u"SELECT LASTNAME, FIRSTNAME FROM CONTACT WHERE CONTACTID = ?";

constexpr char16_t kAttachmentRowsSQL[] = u"SELECT * FROM PLUGINATTACHMENT WHERE PLUGINID = ?";
constexpr char16_t kAttachmentCountSQL[] =
    u"SELECT COUNT(*) FROM PLUGINATTACHMENT WHERE PLUGINID = ?";
constexpr char16_t kNormalDot[] = u"Normal.dot";

ado::Recordset* rowsOf(TMMDataMgr& manager) {
  return manager.ADOQuery().Recordset().get();
}

bool hasRow(TMMDataMgr& manager) {
  ado::Recordset* rs = rowsOf(manager);
  return rs && rs->State() == ado::adStateOpen && !rs->atEOF();
}

void setText(ado::Recordset& rs, std::u16string_view name, WideStringView value) {
  SetFieldFromWide(rs.field(name), value);
}

Variant bytesVariant(std::span<const BYTE> bytes) {
  Variant result;
  result.vt = VT_ARRAY | VT_UI1;
  result.parray = SafeArray::fromBytes(bytes).detach();
  return result;
}

// The whole file; raises ETemplateError when it cannot be read.
std::vector<BYTE> readFileBytes(WideStringView fileName) {
  std::ifstream in(utf16ToUtf8(fileName), std::ios::binary);
  if (!in) throw ETemplateError(TranslateToWide(msg::kFileMissing) + WideString(fileName));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a DATA value, through a memory stream as any transfer reads them;
// raises for a NULL value.
std::vector<BYTE> dataBytes(const Variant& data) {
  ComPtr<IStream> stream = OleVariantToMemoryStream(data, u"");
  return readAllBytes(stream.get());
}

void showError(WideStringView text) {
  ShowErrorMessage(text);
}

void showError(const char* translated, const std::exception& e) {
  ShowErrorMessage(TranslateToWide(translated) + u" " + ExceptionMessageText(e));
}

}  // namespace

TWindowDataMgr::TWindowDataMgr(TTemplateRows& rows)
    : m_rows(rows), m_manager(std::make_shared<TMMDataMgr>()) {}

TMMDataMgr* TWindowDataMgr::get() const {
  m_rows.SyncManagers();
  return m_manager.get();
}

TTemplateRows::TTemplateRows(TFormTemplates& form) : m_form(form) {}

TTemplateRows::~TTemplateRows() = default;

TDataMgrSettings TTemplateRows::Settings() const {
  const TFormTemplates& f = m_form;
  return {f.TransportType,  f.ConnectionString, f.Cookies,     f.UserID,   f.UserName, f.Password,
          f.AttachmentPath, f.LibraryPath,      f.BaseKeyCode, f.SiteCode, f.Remote};
}

void TTemplateRows::ConfigureManagers() {
  // Noted first: handing over uses the managers' own objects, not their accessors.
  m_handedSettings = Settings();
  for (const TWindowDataMgr* m : {&m_main, &m_lookup, &m_pickList, &m_singleRow, &m_attachments})
    m->m_manager->ApplySettings(*m_handedSettings);
}

void TTemplateRows::SyncManagers() {
  if (m_handedSettings && *m_handedSettings == Settings()) return;
  ConfigureManagers();
}

std::shared_ptr<TMMDataMgr> TTemplateRows::NewShortLivedManager() const {
  auto manager = std::make_shared<TMMDataMgr>();
  manager->WaitSleep = m_main->WaitSleep;
  manager->ApplySettings(Settings());
  return manager;
}

bool TTemplateRows::CheckConnection(TMMDataMgr& manager) {
  if (!manager.bConnectionLost()) return true;
  // Queued: the operation that asked unwinds before the window goes.
  QMetaObject::invokeMethod(
      &m_form, [form = &m_form] { form->close(); }, Qt::QueuedConnection);
  return false;
}

TTemplateAttachmentEnv TTemplateRows::AttachmentEnv() {
  TTemplateAttachmentEnv env;
  env.Manager = m_attachments.get();
  env.UserID = m_form.UserID;
  if (const TTemplateItem* selected = m_form.SelectedTemplate())
    env.SelectedPluginID = selected->PluginID;
  env.CheckConnection = [this](TMMDataMgr& manager) { return CheckConnection(manager); };
  env.NewRecordKey = [this](TIDType keyKind) { return NewRecordKey(keyKind); };
  env.TransportType = m_form.TransportType;
  env.ConnectionString = m_form.ConnectionString;
  env.LibraryPath = m_form.LibraryPath;
  env.Cookies = &m_form.Cookies;
  env.WaitSleep = m_attachments->WaitSleep;
  env.EditingMergedDocument = m_form.MergedDocument();
  return env;
}

TSchemaCacheEnv TTemplateRows::SchemaCacheEnv() {
  TSchemaCacheEnv env;
  env.Manager = m_singleRow.get();
  env.UserID = m_form.UserID;
  env.Window = &m_form;
  env.CheckConnection = [this](TMMDataMgr& manager) { return CheckConnection(manager); };
  env.EventSinkProvider = m_form.EventSinkProvider;
  env.OnRequestRebuildSchema = m_form.OnRequestRebuildSchema;
  return env;
}

std::optional<WideString> TTemplateRows::ContactName(WideStringView contactID) {
  auto manager = NewShortLivedManager();
  // The id comes from the host: it binds to its "?", never becomes SQL.
  manager->DoQuery(kContactNameSQL, {WideString(contactID)});
  if (!CheckConnection(*manager)) return std::nullopt;
  ado::Recordset* rs = rowsOf(*manager);
  if (!rs) return std::nullopt;
  rs->MoveFirst();
  if (rs->atEOF()) return std::nullopt;
  return GetFieldAsWide(rs->field(u"FIRSTNAME")) + u" " + GetFieldAsWide(rs->field(u"LASTNAME"));
}

std::optional<std::vector<std::pair<WideString, WideString>>> TTemplateRows::ReadMainTables() {
  auto manager = NewShortLivedManager();
  manager->DoQuery(kMainTablesSQL);
  if (!CheckConnection(*manager)) return std::nullopt;
  std::vector<std::pair<WideString, WideString>> tables;
  if (ado::Recordset* rs = rowsOf(*manager))
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
      tables.emplace_back(GetFieldAsWide(rs->field(u"MAINTABLE_NAME")),
                          GetFieldAsWide(rs->field(u"ENTITYNAME_SINGULAR")));
  return tables;
}

WideString TTemplateRows::NewRecordKey(TIDType keyKind) {
  if (m_main->bConnectionLost()) return {};
  try {
    TGenerateKeysRequests* keys = m_main->GetNewKeys(1, keyKind);
    if (!keys || keys->count() == 0 || !keys->GetItem(0).Generated ||
        keys->GetItem(0).UniqueKeys.count() == 0)
      throw ETemplateError(TranslateToWide(msg::kNewRecordID));
    return ansiToWide(keys->GetItem(0).UniqueKeys.GetItem(0).Key);
  } catch (const std::exception&) {
    CheckConnection(*m_main);
    throw ETemplateError(TranslateToWide(msg::kNewRecordID));
  }
}

bool TTemplateRows::FetchTemplateFile(WideStringView pluginID, WideStringView fileName) {
  auto manager = NewShortLivedManager();
  try {
    WideDeleteFile(fileName);
    QCoreApplication::processEvents();
    ado::Recordset* rs = TTemplateStore(*manager).OpenFile(pluginID);
    CheckConnection(*manager);
    std::vector<BYTE> bytes;
    m_fetchedVersions.erase(WideString(pluginID));
    if (rs && !rs->atEOF()) {
      m_fetchedVersions[WideString(pluginID)] = FieldAsInteger(rs->field(u"VERSION"));
      const Variant data = rs->field(u"DATA").Value();
      // A row without DATA leaves the file empty, which CheckCacheFile reports.
      if (!data.isNull() && !data.isEmpty()) bytes = dataBytes(data);
    }
    writeFileAtomically(pathFromWide(fileName),
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        FileAccess::OwnerOnly, Durability::Unsynced);
    return true;
  } catch (const std::exception&) {
    showError(TranslateToWide(msg::kRetrieveFile));
    if (CheckConnection(*manager)) throw;
    return false;
  }
}

WideString TTemplateRows::CacheFileNameFor(WideStringView pluginID) {
  if (!m_cacheFolder) {
    WideString temp = WideGetTempPath();
    if (temp.empty()) temp = u"/tmp/";
    m_cacheFolder = std::make_unique<TPrivateFolder>(pathFromWide(temp), "qdx-templates-");
  }
  // The id names a file in the window's own folder, never a path elsewhere.
  return wideFromPath(m_cacheFolder->path()) + u"/" + ReplaceInvalidFileNameChars(pluginID) +
         u".dot";
}

WideString TTemplateRows::GetTemplateCacheFile(WideStringView pluginID) {
  const WideString fileName = CacheFileNameFor(pluginID);
  FetchTemplateFile(pluginID, fileName);
  const WideString problem = CheckCacheFile(fileName);
  if (!problem.empty()) throw ETemplateError(utf8ToUtf16(msg::kRetrieveFile) + u" " + problem);
  return fileName;
}

WideString TTemplateRows::CheckCacheFile(WideStringView fileName) {
  if (!WideFileExists(fileName)) return TranslateToWide(msg::kFileMissing) + WideString(fileName);
  if (GetFileSizeByName(fileName) <= 1)
    return TranslateToWide(msg::kFileEmpty) + WideString(fileName);
  return {};
}

bool TTemplateRows::PluginExists(int pluginType, WideStringView family, WideStringView templateType,
                                 WideStringView userID, WideStringView name) {
  return TTemplateStore(*m_singleRow).Exists(pluginType, family, templateType, userID, name);
}

bool TTemplateRows::StoreNewTemplate(const TTemplatePlugInData& record) {
  if (PluginExists(record.PluginType, record.Family, record.TemplateType, record.UserID,
                   record.Name)) {
    showError(TranslateToWide(msg::kDuplicate));
    return false;
  }
  TTemplateStore(*m_singleRow).Insert(record, m_form.UserName, m_form.UserID);
  return CheckConnection(*m_singleRow);
}

bool TTemplateRows::StoreTemplateFromBase(WideStringView basePluginID,
                                          const TTemplatePlugInData& record) {
  auto baseMgr = NewShortLivedManager();
  TTemplateStore base(*baseMgr);
  base.OpenRow(basePluginID);
  if (!CheckConnection(*baseMgr)) return false;
  // A template derived from the base stands in for a base that is gone.
  if (!hasRow(*baseMgr)) {
    base.OpenDerivedRow(basePluginID);
    if (!CheckConnection(*baseMgr)) return false;
  }
  const bool fromNormalDot = !hasRow(*baseMgr);
  WideString normalDot;
  if (fromNormalDot) {
    if (m_form.ShowPreviewButton) {
      showError(TranslateToWide(msg::kNoBaseTemplate));
      return false;
    }
    normalDot = (m_form.GetUserWordTemplatesFolderHook ? m_form.GetUserWordTemplatesFolderHook()
                                                       : WideString()) +
                kNormalDot;
    if (!WideFileExists(normalDot)) {
      showError(WideFormat(TranslateToWide(msg::kNoNormalDot), {normalDot}));
      return false;
    }
  }

  // The new row is only posted with its DATA: a template without its file would be
  // listed but could never be opened.
  Variant data;
  try {
    data = bytesVariant(fromNormalDot ? readFileBytes(normalDot)
                                      : dataBytes(rowsOf(*baseMgr)->field(u"DATA").Value()));
  } catch (const std::exception& e) {
    showError(msg::kStoreFile, e);
    return false;
  }
  auto newMgr = NewShortLivedManager();
  try {
    TTemplateStore(*newMgr).Insert(record, m_form.UserName, m_form.UserID, &data);
    if (!CheckConnection(*newMgr)) return false;
  } catch (const std::exception& e) {
    showError(msg::kPostNew, e);
    if (!CheckConnection(*newMgr)) return false;
    throw;
  }
  if (fromNormalDot) return true;

  try {
    if (m_form.CopyTemplateAttachmentsHook)
      m_form.CopyTemplateAttachmentsHook(basePluginID, record.PluginID);
  } catch (const std::exception&) {
    showError(TranslateToWide(msg::kAttachmentsNotCopied));
  }
  return true;
}

void TTemplateRows::CopyTemplateAttachments(WideStringView basePluginID,
                                            WideStringView newPluginID) {
  auto baseMgr = NewShortLivedManager();
  auto newMgr = NewShortLivedManager();
  baseMgr->DoQuery(kAttachmentRowsSQL, {WideString(basePluginID)});
  if (!CheckConnection(*baseMgr)) return;
  newMgr->DoQuery(kAttachmentRowsSQL, {WideString(newPluginID)});
  if (!CheckConnection(*newMgr)) return;
  ado::Recordset* base = rowsOf(*baseMgr);
  ado::Recordset* copy = rowsOf(*newMgr);
  if (!base || !copy || base->State() != ado::adStateOpen || copy->State() != ado::adStateOpen)
    throw ETemplateError(TranslateToWide(msg::kAttachmentsNotCopied));
  if (base->atEOF()) return;
  int appended = 0;
  for (base->MoveFirst(); !base->atEOF(); base->MoveNext()) {
    const WideString key = NewRecordKey(idPlugIn);
    if (key.empty()) {
      CheckConnection(*m_main);
      return;
    }
    copy->AddNew();
    // Both results come from "SELECT *" on one table, so the columns match by position;
    // the first is the key, which the copy gets new.
    for (long column = 1; column < base->fields().Count(); ++column)
      copy->field(column).putValue(base->field(column).Value());
    setText(*copy, u"PLUGINATTACHID", key);
    setText(*copy, u"PLUGINID", newPluginID);
    copy->Update();
    if (!CheckConnection(*newMgr)) return;
    ++appended;
  }
  if (appended == 0) return;
  newMgr->InsertExecute();
  if (!CheckConnection(*newMgr)) return;
  // The insert keeps the errors of refused rows to itself: the rows are counted, so a
  // copy that lost attachments is never reported as complete.
  newMgr->DoQuery(kAttachmentCountSQL, {WideString(newPluginID)});
  if (!CheckConnection(*newMgr)) return;
  if (!hasRow(*newMgr) || FieldAsInteger(rowsOf(*newMgr)->field(0L)) < appended)
    throw ETemplateError(TranslateToWide(msg::kAttachmentsNotCopied));
}

void TTemplateRows::SaveTemplate(TTemplateItem& item) {
  TTemplateStore store(*m_singleRow);
  store.OpenForSave(item.PluginID);
  if (!CheckConnection(*m_singleRow)) return;
  const bool found =
      hasRow(*m_singleRow) && GetFieldAsWide(rowsOf(*m_singleRow)->field(0L)) == item.PluginID;
  // Another user's save since this window read the file: writing now would undo it.
  // Nothing is written, the attachments' changes stay pending, and the raise keeps
  // the editor, and the user's edit in it, open.
  const auto fetched = m_fetchedVersions.find(item.PluginID);
  if (found && fetched != m_fetchedVersions.end() &&
      FieldAsInteger(rowsOf(*m_singleRow)->field(u"VERSION")) != fetched->second)
    throw ETemplateError(TranslateToWide(msg::kSavedByAnother));

  try {
    if (m_form.SaveAttachmentsHook) m_form.SaveAttachmentsHook(item.Attachments);
  } catch (const std::exception& e) {
    showError(TranslateToWide(msg::kUpdateAttachments) + u" " +
              TranslateWide(ExceptionMessageText(e)));
  }
  if (!found) {
    showError(TranslateToWide(msg::kSaveFile));
    return;
  }
  try {
    const std::vector<BYTE> bytes = readFileBytes(item.CacheFileName);
    const int version = FieldAsInteger(rowsOf(*m_singleRow)->field(u"VERSION"));
    store.WriteFile(version, bytesVariant(bytes));
    if (!CheckConnection(*m_singleRow)) return;
    m_fetchedVersions[item.PluginID] = version + 1;
  } catch (const EDataMgrRowChanged&) {
    throw ETemplateError(TranslateToWide(msg::kSavedByAnother));
  } catch (const std::exception& e) {
    showError(msg::kSaveToDatabase, e);
    CheckConnection(*m_singleRow);
  }
}

void TTemplateRows::DeleteTemplate(TTemplateItem& item) {
  TTemplateAttachments& attachments = item.Attachments;
  int left = attachments.Count();
  // Only the attachments whose rows are gone leave the collection, also on a failure.
  const auto keepLeft = [&] {
    TTemplateAttachments kept;
    for (int i = 0; i < left; ++i) kept.Add() = attachments.GetItem(i);
    attachments = kept;
  };
  try {
    for (; left > 0; --left)
      m_attachments->DoDelete(utf16ToUtf8(attachments.GetItem(left - 1).PLUGINATTACHID),
                              "PLUGINATTACHID", "PLUGINATTACHMENT");
  } catch (...) {
    keepLeft();
    throw;
  }
  keepLeft();
  // No row removed means there was none to remove, which the user is told.
  if (TTemplateStore(*m_singleRow).Delete(item.PluginID) == 0)
    throw ETemplateError(TranslateToWide(msg::kTemplateNotFound));
}

bool TTemplateRows::ChangeTemplateType(TTemplateItem& item, WideStringView templateText) {
  TTemplateStore store(*m_singleRow);
  store.OpenRow(item.PluginID);
  if (!CheckConnection(*m_singleRow)) return false;
  if (!hasRow(*m_singleRow) || GetFieldAsWide(rowsOf(*m_singleRow)->field(0L)) != item.PluginID) {
    showError(TranslateToWide(msg::kUpdateType));
    return false;
  }
  const int version = FieldAsInteger(rowsOf(*m_singleRow)->field(u"VERSION"));
  store.WriteTemplateType(version, templateText);
  if (!CheckConnection(*m_singleRow)) return false;
  // The file is unchanged: a copy read at the version replaced is still current.
  const auto fetched = m_fetchedVersions.find(item.PluginID);
  if (fetched != m_fetchedVersions.end() && fetched->second == version)
    fetched->second = version + 1;
  return true;
}

void TTemplateRows::SaveTemplateProperties(TTemplateItem& item, const TTemplateProperties& values,
                                           unsigned changes) {
  if (changes == 0) return;
  bool writeMainTable = (changes & pcMainTable) != 0;
  if (writeMainTable) {
    const bool applied = m_form.ApplyMainTableToDocumentHook &&
                         m_form.ApplyMainTableToDocumentHook(item, values.MainTable);
    if (!applied) {
      if (changes == pcMainTable) return;
      writeMainTable = false;
      changes &= ~pcMainTable;
    }
  }
  if (changes != pcMainTable &&
      PluginExists(ptMMTemplate, values.Family, TemplateTypeText(values.OutputType), values.OwnerID,
                   values.Name)) {
    showError(utf8ToUtf16(msg::kDuplicate));
    return;
  }
  TTemplateStore store(*m_singleRow);
  store.OpenProperties(item.PluginID, writeMainTable);
  if (!CheckConnection(*m_singleRow) || !hasRow(*m_singleRow)) return;
  Variant data;
  if (writeMainTable) data = bytesVariant(readFileBytes(item.CacheFileName));
  store.WriteProperties(values, changes, writeMainTable ? &data : nullptr);
  CheckConnection(*m_singleRow);
}

}  // namespace qdx
