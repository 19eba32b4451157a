#include "ui/templates/manager/template_handoff.h"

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
#include "ui/templates/manager/template_tree.h"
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

void TTemplateHandoff::prepareEditor(TTemplateEditor& editor) const {
  editor.TransportType = m_form.TransportType;
  editor.ConnectionString = m_form.ConnectionString;
  editor.Cookies = m_form.Cookies;
  editor.LibraryPath = m_form.LibraryPath;
  editor.Password = m_form.Password;
  editor.UserID = m_form.UserID;
  editor.UserName = m_form.UserName;
  editor.BaseKeyCode = m_form.BaseKeyCode;
  editor.SiteCode = m_form.SiteCode;
  editor.Remote = m_form.Remote;
  // Over HTTP the host's mail system is not ours to know; Outlook on this machine is.
  if (m_form.TransportType != ttHTTP)
    editor.SetEmailSystem(m_form.EmailSystem);
  else if (GetOutlookMajorVersion() > 8 && IsOutlookInstalled())
    editor.SetEmailSystem(enginew::emailOutlook);
}

bool TTemplateHandoff::EditTemplate(TTemplateItem& item, bool* canceled) {
  if (canceled) *canceled = false;
  // Always a fresh copy: the row may have changed since the file was fetched.
  if (!item.CacheFileName.empty() && WideFileExists(item.CacheFileName))
    WideDeleteFile(item.CacheFileName);
  const WideString fileName = m_form.Rows().CacheFileNameFor(item.PluginID);
  if (!m_form.Rows().FetchTemplateFile(item.PluginID, fileName)) return false;
  const WideString problem = TTemplateRows::CheckCacheFile(fileName);
  if (!problem.empty()) throw ETemplateError(TranslateToWide(msg::kEditFile) + u" " + problem);
  item.CacheFileName = fileName;
  if (m_form.SchemaCheckNeeded) m_form.CheckSchemaCache();

  int result = mrCancel;
  bool opened = false;
  {
    TTemplateEditor editor;
    prepareEditor(editor);
    editor.DocumentFileName = item.CacheFileName;
    editor.Attachments = &item.Attachments;
    // The handlers first: the output type enables the buttons by their presence.
    editor.OnSave = [this] { SaveSelectedTemplate(); };
    if (m_form.ShowQDXMergeButton) editor.OnMerge = [this] { RequestMerge(); };
    if (m_form.ShowPreviewButton)
      editor.OnPreview = [this](TTemplateEditor&) { ShowEditorMergedPreview(); };
    editor.OnRequestAttachmentFileName = [this](TTemplateAttachmentItem& attachment) {
      return m_form.GetAttachmentFile(attachment);
    };
    editor.SetOutputType(item.OutputType);
    editor.SetMainTable(item.MainTable);
    opened = runEditor(editor, result);
  }
  QCoreApplication::processEvents();
  if (m_form.isVisible()) {
    m_form.raise();
    m_form.activateWindow();
  }
  if (opened && result == mrOk) {
    if (m_form.SaveAttachmentsHook) m_form.SaveAttachmentsHook(item.Attachments);
    return true;
  }
  if (opened && result == mrAbort) {
    // The merge starts from the manager's caller: the template is chosen as by OK,
    // and the caller learns of the merge by the result.
    m_form.btnOKClick();
    m_form.setResult(mrAbort);
  }
  // Changes the editor made to the attachments and did not save are dropped.
  m_form.LoadAttachments(item.PluginID, item.Attachments);
  if (canceled) *canceled = opened && result != mrAbort;
  return opened && result == mrAbort;
}

bool TTemplateHandoff::EditTemplateByPluginID(WideStringView pluginID, int /*mode*/,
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
  } temporary{m_form.Items()};
  try {
    if (m_form.SchemaCheckNeeded) m_form.CheckSchemaCache();
    auto manager = m_form.Rows().NewShortLivedManager();
    ado::Recordset* rs = TTemplateStore(*manager).OpenRow(pluginID);
    if (!m_form.CheckConnection(*manager)) return false;
    if (!rs || rs->atEOF()) {
      showMessage(msg::kNotFound + WideString(pluginID));
      return false;
    }
    const WideString cacheFile = m_form.GetTemplateCacheFile(pluginID);
    if (m_form.Tree()->topLevelItemCount() == 0) m_form.LoadTemplates();
    TTemplateItem& item = m_form.Items().Add();
    temporary.item = &item;
    item.PluginID = WideString(pluginID);
    item.Name = GetFieldAsWide(rs->field(u"NAME"));
    item.CacheFileName = cacheFile;
    item.Public_ = false;
    item.Released = FieldAsBoolean(rs->field(u"RELEASED"));
    item.Family = GetFieldAsWide(rs->field(u"FAMILY"));
    item.OutputType = OutputTypeFromRowText(GetFieldAsWide(rs->field(u"TEMPLATE")));
    m_form.LoadAttachments(pluginID, item.Attachments);

    // The template asked for is the one edited, whatever was selected before.
    QTreeWidgetItem* node = m_tree.NodeOf(pluginID);
    if (node) m_form.Tree()->setCurrentItem(node);
    TTemplateItem* selected = node ? m_form.SelectedTemplate() : nullptr;
    if (!selected) {
      ShowErrorMessage(msg::kUnableToLocate);
      return false;
    }
    try {
      bool canceled = false;
      const bool edited = EditTemplate(*selected, &canceled);
      if (edited && m_form.SaveAttachmentsHook) m_form.SaveAttachmentsHook(selected->Attachments);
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

bool TTemplateHandoff::EditDocumentByFileName(WideStringView fileName, int editMode,
                                              int outputType) {
  if (fileName.empty() || !WideFileExists(fileName)) return false;
  if (m_form.SchemaCheckNeeded) m_form.CheckSchemaCache();
  TTemplateEditor editor;
  prepareEditor(editor);
  editor.DocumentFileName = WideString(fileName);
  if (m_form.ShowQDXMergeButton) editor.OnMerge = [this] { RequestMerge(); };
  editor.SetOutputType(outputType);
  editor.SetEditMode(editMode);
  int result = mrCancel;
  return runEditor(editor, result);
}

bool TTemplateHandoff::EditDocumentByStream(enginew::IEditInfo* editInfo, int editMode,
                                            int outputType) {
  const QScopedValueRollback merged(m_mergedDocument, true);
  if (m_form.SchemaCheckNeeded) m_form.CheckSchemaCache();
  TTemplateEditor editor;
  prepareEditor(editor);
  editor.OnRequestAttachmentFileName = [this](TTemplateAttachmentItem& attachment) {
    return m_form.GetAttachmentFile(attachment);
  };
  if (m_form.ShowQDXMergeButton) editor.OnMerge = [this] { RequestMerge(); };
  editor.SetOutputType(outputType);
  editor.SetEditMode(editMode);
  editor.LoadEditInfo(editInfo);
  int result = mrCancel;
  if (!runEditor(editor, result)) return false;
  if (result == mrOk) editor.SaveEditInfo(editInfo);
  return true;
}

WideString TTemplateHandoff::CreateNewDocument(WideStringView name, WideStringView family,
                                               WideStringView ownerID) {
  TTemplatePlugInData record;
  record.PluginID = m_form.NewRecordKey(idPlugIn);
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
  if (!m_form.StoreNewTemplate(record)) return {};
  return record.PluginID;
}

void TTemplateHandoff::SaveSelectedTemplate() {
  TTemplateItem* item = m_form.SelectedTemplate();
  if (!item) return;
  m_form.SaveTemplate(*item);
  // The merged copy shows the old template; a copy named by the host elsewhere stays.
  if (!item->MergedCacheFileName.empty() &&
      IsDisposableMergedFile(item->MergedCacheFileName, m_form.UserID))
    WideDeleteFile(item->MergedCacheFileName);
  item->MergedCacheFileName.clear();
}

void TTemplateHandoff::RequestMerge() {
  m_form.setResult(mrAbort);
}

void TTemplateHandoff::ShowEditorMergedPreview() {
  const WideString cacheFile = m_form.SelectedCacheFileName();
  if (m_form.EventSinkProvider) {
    try {
      // The host merges and shows the result itself; its answers are not needed.
      ExchangeParams(
          [this](DISPID id, std::vector<Variant> args) {
            ComPtr<IDispatch> sink = m_form.EventSinkProvider(u"OnShowPreview");
            if (!sink) return;
            std::vector<DispArg> dispArgs;
            for (Variant& arg : args) dispArgs.push_back(DispArg::variant(std::move(arg)));
            DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
          },
          kOnShowPreview, {Variant(cacheFile), Variant(m_form.CurrentEntityID()), Variant(true)},
          WithOutcome({{u"MergedFileName", Variant(u"")}}));
    } catch (const std::exception&) {
      showMessage(TranslateToWide(msg::kMergedPreview));
    }
  } else if (m_form.OnPreview) {
    try {
      Variant merged;
      bool show = true;
      WideString text;
      m_form.OnPreview(cacheFile, merged, show, text);
    } catch (const std::exception&) {
      // The hosting dialog shows its own preview and its own errors.
    }
  }
}

}  // namespace qdx
