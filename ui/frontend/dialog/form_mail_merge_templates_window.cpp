// The main dialog's template window: the template button shows the template manager
// for a choice, and the template chosen there is applied. While the window runs, the
// dialog answers its preview, leader and schema requests by asking the host through
// the MailMerge object's events.
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <optional>

#include "platform/base/case_map.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/frontend/dialog/template_window_choice.h"
#include "ui/templates/manager/merge_preview.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

// Fires one event of the MailMerge object on its sink, when one is connected.
void fire(const TEventSinkProvider& sinks, std::u16string_view name, DISPID id,
          std::vector<Variant> args) {
  ComPtr<IDispatch> sink = sinks(name);
  if (!sink) return;
  std::vector<DispArg> dispArgs;
  for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
  DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
}

}  // namespace

void TFormMailMerge::EditTemplateButtonClick() {
  m_template->setFocus();
  const WideString previousMainTable = m_mainTable.MainTableName;
  try {
    TTemplateWindowSettings settings;
    settings.Cookies = Cookies;
    settings.AttachmentPath = AttachmentPath;
    settings.LibraryPath = LibraryPath;
    settings.TransportType = TransportType();
    settings.ConnectionString = ConnectionString();
    settings.CurrentEntityID = GetFirstMergeEntityID();
    settings.CurrentEntityName = TranslateFmtToWide(kNoRecord, {m_mainTable.EntityNameSingular});
    settings.CurrentEntityType = m_currentEntityType;
    settings.Password = Password;
    settings.UserID = UserID;
    settings.UserName = UserName;
    settings.SiteCode = SiteCode;
    settings.BaseKeyCode = BaseKeyCode;
    settings.Remote = Remote.toBool();
    settings.EmailSystem = m_emailSystem;
    settings.BaseEMailPluginID = BaseEMailPluginID;
    settings.BaseFAXPluginID = BaseFAXPluginID;
    settings.BaseLetterPluginID = BaseLetterPluginID;
    settings.OnPreview = [this](const WideString& entityID, const WideString& templateFile,
                                Variant& mergedFileName, bool& show, WideString& text) {
      m_previewEntityID = entityID;
      RequestMergePreview(templateFile, mergedFileName, show, text);
      m_previewEntityID.clear();
    };
    settings.OnRequestLeaders = [this](WideStringView userID, IDispatch* leaders,
                                       IDispatch* params) {
      RequestTemplateLeaders(userID, leaders, params);
    };
    settings.OnRequestRebuildSchema = [this](Variant& error, Variant& success) {
      RequestTemplateSchemaRebuild(error, success);
    };
    if (OnTemplateWindowSettings) OnTemplateWindowSettings(settings);
    const std::optional<TTemplateWindowChoice> chosen = ChooseTemplate(this, settings);
    if (!chosen) return;

    m_template->setText(qs(chosen->Name));
    TemplatePluginID = chosen->PluginID;
    LoadMainTableInfo(chosen->MainTable);
    m_applying = true;
    // Every show locks the merge controls again while the chosen flag stays: a
    // template chosen after a new show unlocks them as the first one did.
    const bool relocked = m_templateChosen && !m_outputTo->isEnabled();
    if (!m_templateChosen || relocked) EnableMergeControls();
    const bool mainTableChanged = !SameText(previousMainTable, m_mainTable.MainTableName);
    if (mainTableChanged || m_specificGroups->count() == 0)
      ApplyMainTable(chosen->MainTable);
    else if (relocked)
      RefreshMergeWithChoice();
    CopyTemplateAttachments(chosen->Attachments);
    ApplyTemplateDefaults(chosen->From, chosen->Subject, chosen->OutputType, chosen->EmailFormat);
    m_applying = false;
    m_templateChosen = true;
    m_pages->tabBar()->update();
    if (mainTableChanged) {
      PresetAccount();
      PresetOpportunity();
    }
  } catch (const std::exception& E) {
    m_applying = false;
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormMailMerge::CopyTemplateAttachments(const TTemplateAttachments& source) {
  m_attachments.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const TTemplateAttachmentItem& from = source.GetItem(i);
    TTemplateAttachmentItem& item = m_attachments.Add();
    item.FileName = from.FileName;
    item.DisplayName = from.DisplayName;
    item.PLUGINATTACHID = from.PLUGINATTACHID;
    item.Deleted = false;
    if (from.AttachmentType_ == atRegularAttachment) {
      item.AttachmentType_ = atRegularAttachment;
      item.FileSize = from.FileSize;
    } else if (from.AttachmentType_ == atLibraryAttachment) {
      item.AttachmentType_ = atLibraryAttachment;
      item.FileID = from.FileID;
      item.FullPath = from.FullPath;
    }
  }
}

void TFormMailMerge::RequestMergePreview(const WideString& templateFile, Variant& mergedFileName,
                                         bool& show, WideString& text) {
  text.clear();
  mergedFileName = Variant(u"");
  if (!EventSinkProvider) return;
  const WideString entityID =
      m_previewEntityID.empty() ? GetFirstMergeEntityID() : m_previewEntityID;
  const EventAnswers answers = ExchangeParams(
      [this](DISPID id, std::vector<Variant> args) {
        fire(EventSinkProvider, u"OnMergePreview", id, std::move(args));
      },
      guiw::kOnMergePreview, {Variant(templateFile), Variant(entityID), Variant(false)},
      WithOutcome({{u"MergedFileName", Variant(u"")}}));
  text = answers.Text(u"Error");
  const Variant& merged = answers[u"MergedFileName"];
  mergedFileName = merged;
  if (merged.vt == VT_EMPTY) {
    ShowErrorMessage(TranslateToWide(kPreviewNoFileName));
    return;
  }
  const WideString fileName = answers.Text(u"MergedFileName");
  if (fileName.empty()) {
    ShowErrorMessage(TranslateToWide(kPreviewEmptyFileName));
    return;
  }
  if (!WideFileExists(fileName)) {
    ShowErrorMessage(TranslateFmtToWide(kPreviewFileNotFound, {fileName}));
    return;
  }
  if (show) ShowMergePreview(fileName);
}

void TFormMailMerge::RequestTemplateLeaders(WideStringView userID, IDispatch* leaders,
                                            IDispatch* params) {
  if (!EventSinkProvider) return;
  // The template window reads the answers from the bag itself.
  fire(EventSinkProvider, u"OnRequestLeaders", guiw::kOnRequestLeaders,
       {Variant(WideString(userID)), Variant(leaders), Variant(params)});
}

void TFormMailMerge::RequestTemplateSchemaRebuild(Variant& error, Variant& success) {
  error = Variant(u"");
  success = Variant(false);
  if (!EventSinkProvider) return;
  const EventAnswers answers = ExchangeParams(
      [this](DISPID id, std::vector<Variant> args) {
        fire(EventSinkProvider, u"OnRequestRebuildSchema", id, std::move(args));
      },
      guiw::kOnRequestRebuildSchema, {}, WithOutcome({}));
  error = answers[u"Error"];
  success = answers[u"Success"];
}

}  // namespace qdx
