// The template manager's hand-off to the template editor: a stored template, a
// template by its id, a document file or a merged document's edit info opened in the
// editor, the handlers the editor calls back, and new template rows for the host.
#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/ado/recordset.h"
#include "platform/base/date_text.h"
#include "shared/host_request.h"
#include "shared/mapi_loader.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/template_rows.h"
#include "ui/templates/storage/field_values.h"
#include "ui/templates/storage/template_attachment_ops.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {
namespace {

constexpr DISPID kOnShowPreview = 7;
// Rows made for the host start far above the window's own, which start at 1.
constexpr std::int32_t kNewDocumentVersion = 1000;

namespace msg {
constexpr char kEditFile[] = "An error occurred while trying to edit the file:";
constexpr char kEditNew[] = "An error occurred while editing the new template. ";
constexpr char kMergedPreview[] = "An error occurred while showing the Merged Preview";
// Shown as they are: these two have no translation.
constexpr char16_t kNotFound[] =
    u"The template was not found in the database or you don't have security rights to use this "
    u"template.";
constexpr char16_t kUnableToLocate[] = u"Unable to locate the template for the current user.";
}  // namespace msg

// A box like the platform's ShowMessage: the text and OK, no icon.
void showMessage(WideStringView text) {
  WideMessageDlg(text, mtCustom, {mbOK});
}

// Shows the editor; false when it could not open its document, which it has
// reported itself.
bool runEditor(TTemplateEditor& editor, int& result) {
  try {
    result = editor.ShowModal();
    return true;
  } catch (const std::exception&) {
    // The editor's own box has named the file and the reason.
    return false;
  }
}

}  // namespace

void TFormTemplates::prepareEditor(TTemplateEditor& editor) const {
  editor.TransportType = TransportType;
  editor.ConnectionString = ConnectionString;
  editor.Cookies = Cookies;
  editor.LibraryPath = LibraryPath;
  editor.Password = Password;
  editor.UserID = UserID;
  editor.UserName = UserName;
  editor.BaseKeyCode = BaseKeyCode;
  editor.SiteCode = SiteCode;
  editor.Remote = Remote;
  // Over HTTP the host's mail system is not ours to know; Outlook on this machine is.
  if (TransportType != ttHTTP)
    editor.SetEmailSystem(EmailSystem);
  else if (GetOutlookMajorVersion() > 8 && IsOutlookInstalled())
    editor.SetEmailSystem(enginew::emailOutlook);
}

bool TFormTemplates::EditTemplate(TTemplateItem& item, bool* canceled) {
  if (canceled) *canceled = false;
  // Always a fresh copy: the row may have changed since the file was fetched.
  if (!item.CacheFileName.empty() && WideFileExists(item.CacheFileName))
    WideDeleteFile(item.CacheFileName);
  const WideString fileName = CacheFileNameFor(item.PluginID);
  if (!FetchTemplateFile(item.PluginID, fileName)) return false;
  const WideString problem = CheckCacheFile(fileName);
  if (!problem.empty()) throw ETemplateError(TranslateToWide(msg::kEditFile) + u" " + problem);
  item.CacheFileName = fileName;
  if (SchemaCheckNeeded) CheckSchemaCache();

  int result = mrCancel;
  bool opened = false;
  {
    TTemplateEditor editor;
    prepareEditor(editor);
    editor.DocumentFileName = item.CacheFileName;
    editor.Attachments = &item.Attachments;
    // The handlers first: the output type enables the buttons by their presence.
    editor.OnSave = [this] { SaveSelectedTemplate(); };
    if (ShowQDXMergeButton) editor.OnMerge = [this] { RequestMerge(); };
    if (ShowPreviewButton)
      editor.OnPreview = [this](TTemplateEditor&) { ShowEditorMergedPreview(); };
    editor.OnRequestAttachmentFileName = [this](TTemplateAttachmentItem& attachment) {
      return GetAttachmentFile(attachment);
    };
    editor.SetOutputType(item.OutputType);
    editor.SetMainTable(item.MainTable);
    opened = runEditor(editor, result);
  }
  QCoreApplication::processEvents();
  if (isVisible()) {
    raise();
    activateWindow();
  }
  if (opened && result == mrOk) {
    if (SaveAttachmentsHook) SaveAttachmentsHook(item.Attachments);
    return true;
  }
  if (opened && result == mrAbort) {
    // The merge starts from the manager's caller: the template is chosen as by OK,
    // and the caller learns of the merge by the result.
    btnOKClick();
    setResult(mrAbort);
  }
  // Changes the editor made to the attachments and did not save are dropped.
  LoadAttachments(item.PluginID, item.Attachments);
  if (canceled) *canceled = opened && result != mrAbort;
  return opened && result == mrAbort;
}

bool TFormTemplates::EditTemplateByPluginID(WideStringView pluginID, int /*mode*/,
                                            WideString& errorText) {
  errorText.clear();
  // The temporary item goes before the operation returns, however it ends.
  struct TemporaryItem {
    TTemplateItems& items;
    const TTemplateItem* item = nullptr;
    ~TemporaryItem() {
      for (int i = 0; item && i < items.Count(); ++i)
        if (&items.GetItem(i) == item) {
          items.Delete(i);
          break;
        }
    }
  } temporary{m_items};
  try {
    if (SchemaCheckNeeded) CheckSchemaCache();
    auto manager = Rows().NewShortLivedManager();
    ado::Recordset* rs = TTemplateStore(*manager).OpenRow(pluginID);
    if (!CheckConnection(*manager)) return false;
    if (!rs || rs->atEOF()) {
      showMessage(msg::kNotFound + WideString(pluginID));
      return false;
    }
    const WideString cacheFile = GetTemplateCacheFile(pluginID);
    if (Tree()->topLevelItemCount() == 0) LoadTemplates();
    TTemplateItem& item = m_items.Add();
    temporary.item = &item;
    item.PluginID = WideString(pluginID);
    item.Name = GetFieldAsWide(rs->field(u"NAME"));
    item.CacheFileName = cacheFile;
    item.Public_ = false;
    item.Released = FieldAsBoolean(rs->field(u"RELEASED"));
    item.Family = GetFieldAsWide(rs->field(u"FAMILY"));
    item.OutputType = OutputTypeFromRowText(GetFieldAsWide(rs->field(u"TEMPLATE")));
    LoadAttachments(pluginID, item.Attachments);

    // The template asked for is the one edited, whatever was selected before.
    QTreeWidgetItem* node = nodeOfPluginID(pluginID);
    if (node) Tree()->setCurrentItem(node);
    TTemplateItem* selected = node ? SelectedTemplate() : nullptr;
    if (!selected) {
      ShowErrorMessage(msg::kUnableToLocate);
      return false;
    }
    try {
      bool canceled = false;
      const bool edited = EditTemplate(*selected, &canceled);
      if (edited && SaveAttachmentsHook) SaveAttachmentsHook(selected->Attachments);
      // Leaving the editor with Cancel is no failure for the caller.
      return edited || canceled;
    } catch (const std::exception& e) {
      showMessage(ExceptionMessageText(e));
      return false;
    }
  } catch (const std::exception& e) {
    showMessage(TranslateToWide(msg::kEditNew) + ExceptionMessageText(e));
    return false;
  }
}

bool TFormTemplates::EditDocumentByFileName(WideStringView fileName, int editMode, int outputType) {
  if (fileName.empty() || !WideFileExists(fileName)) return false;
  if (SchemaCheckNeeded) CheckSchemaCache();
  TTemplateEditor editor;
  prepareEditor(editor);
  editor.DocumentFileName = WideString(fileName);
  if (ShowQDXMergeButton) editor.OnMerge = [this] { RequestMerge(); };
  editor.SetOutputType(outputType);
  editor.SetEditMode(editMode);
  int result = mrCancel;
  return runEditor(editor, result);
}

bool TFormTemplates::EditDocumentByStream(enginew::IEditInfo* editInfo, int editMode,
                                          int outputType) {
  const QScopedValueRollback merged(m_mergedDocument, true);
  if (SchemaCheckNeeded) CheckSchemaCache();
  TTemplateEditor editor;
  prepareEditor(editor);
  editor.OnRequestAttachmentFileName = [this](TTemplateAttachmentItem& attachment) {
    return GetAttachmentFile(attachment);
  };
  if (ShowQDXMergeButton) editor.OnMerge = [this] { RequestMerge(); };
  editor.SetOutputType(outputType);
  editor.SetEditMode(editMode);
  editor.LoadEditInfo(editInfo);
  int result = mrCancel;
  if (!runEditor(editor, result)) return false;
  if (result == mrOk) editor.SaveEditInfo(editInfo);
  return true;
}

WideString TFormTemplates::CreateNewDocument(WideStringView name, WideStringView family,
                                             WideStringView ownerID) {
  TTemplatePlugInData record;
  record.PluginID = NewRecordKey(idPlugIn);
  if (record.PluginID.empty()) return {};
  record.PluginType = ptMMTemplate;
  record.UserID = WideString(ownerID);
  record.CreateDate = record.ModifyDate = nowAsDate();
  record.Version = kNewDocumentVersion;
  record.Name = WideString(name);
  record.Family = WideString(family);
  // An e-mail without a main table: TEMPLATE "EMAIL", DATACODE empty.
  record.OutputType = cEMail;
  record.DataCode.clear();
  // A refused row has no id to hand out; the duplicate box has said why.
  if (!StoreNewTemplate(record)) return {};
  return record.PluginID;
}

void TFormTemplates::SaveSelectedTemplate() {
  TTemplateItem* item = SelectedTemplate();
  if (!item) return;
  SaveTemplate(*item);
  // The merged copy shows the old template; a copy named by the host elsewhere stays.
  if (!item->MergedCacheFileName.empty() &&
      IsDisposableMergedFile(item->MergedCacheFileName, UserID))
    WideDeleteFile(item->MergedCacheFileName);
  item->MergedCacheFileName.clear();
}

void TFormTemplates::RequestMerge() {
  setResult(mrAbort);
}

void TFormTemplates::ShowEditorMergedPreview() {
  const WideString cacheFile = SelectedCacheFileName();
  if (EventSinkProvider) {
    try {
      // The host merges and shows the result itself; its answers are not needed.
      ExchangeParams(
          [this](DISPID id, std::vector<Variant> args) {
            ComPtr<IDispatch> sink = EventSinkProvider(u"OnShowPreview");
            if (!sink) return;
            std::vector<DispArg> dispArgs;
            for (Variant& arg : args) dispArgs.push_back(DispArg::variant(std::move(arg)));
            DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
          },
          kOnShowPreview, {Variant(cacheFile), Variant(m_currentEntityID), Variant(true)},
          WithOutcome({{u"MergedFileName", Variant(u"")}}));
    } catch (const std::exception&) {
      showMessage(TranslateToWide(msg::kMergedPreview));
    }
  } else if (OnPreview) {
    try {
      Variant merged;
      bool show = true;
      WideString text;
      OnPreview(cacheFile, merged, show, text);
    } catch (const std::exception&) {
      // The hosting dialog shows its own preview and its own errors.
    }
  }
}

}  // namespace qdx
