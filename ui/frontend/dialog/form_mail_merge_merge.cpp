// The Merge button of the main mail-merge dialog: its checks, the schema check before
// the template is edited for all records, and the hand-off of the job to the host.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/com/runtime.h"
#include "shared/host_request.h"
#include "shared/mail_merge_const.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxdocw.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/framework/word_outlook_checks.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/templates/fields/schema_cache.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr char16_t kRebuildRequest[] = u"REBUILD_SCHEMA";
constexpr int kWaitWindowRaise = 32;

// The document's OutputType for each entry of ComboBoxOutputTo.
constexpr int kOutputTypes[] = {2, 3, 1, 0};

bool isEmpty(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL;
}

bool hasRow(const ado::RecordsetPtr& rs) {
  if (!rs || rs->State() != ado::adStateOpen) return false;
  rs->MoveFirst();
  return !rs->atEOF();
}

}  // namespace

// --- Merge button ------------------------------------------------------------------------

void TFormMailMerge::BTN_MERGEClick() {
  m_merge->setEnabled(false);
  const auto stopChecks = [this] { m_merge->setEnabled(true); };

  // A check that fails (the host's group request raising) stops like a check that says
  // no: the error shown, Merge enabled again for another try.
  WideString firstID;
  try {
    firstID = GetFirstMergeEntityID();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    stopChecks();
    return;
  }
  if (firstID.empty()) {
    const WideString noun = SameText(m_mainTable.MainTableName, u"LEAD") ? u"leads" : u"contacts";
    ShowErrorMessage(TranslateFmtToWide(kMergeNoRecords, {TranslateWide(noun)}));
    stopChecks();
    return;
  }
  if (!CheckWordReady()) {
    raise();
    activateWindow();
    stopChecks();
    return;
  }
  if (m_outputTo->currentIndex() == outPrinter && m_addressLabels->isChecked() &&
      m_labelPluginID.empty()) {
    ShowErrorMessage(TranslateToWide(kNoLabelType));
    stopChecks();
    BTN_CONFIGURE_LABELSClick();
    return;
  }
  // The schema is only brought up to date for the editor; it never stops the merge.
  try {
    PrepareSchemaForEditBefore();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }

  // The button's modal result: a modal run ends with it once the handler returns.
  int result = mrOk;
  setResult(result);
  hide();
  try {
    SaveUIOptions();
    SavePrinterOption();
    if (EventSinkProvider) {
      const THandOff outcome = HandOffMergeDocument(
          GatherMergeChoices(),
          [] { return createInstance<IDispatch>(docw::CLSID_QDXDocument, CLSCTX_INPROC_SERVER); },
          [this](IDispatch* document) { RaiseOnMerge(document); });
      // A job that never reached the host must not read as done to a CreateDocument
      // caller.
      if (outcome != THandOff::Done) result = mrAbort;
    }
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
    result = mrAbort;
  }
  // Ends a modal run (hiding alone does not tell those who wait for the dialog).
  done(result);
}

bool TFormMailMerge::CheckWordReady() {
  return EnsureWordIsFree();
}

void TFormMailMerge::RaiseOnMerge(IDispatch* document) {
  ComPtr<IDispatch> sink = EventSinkProvider(u"OnMerge");
  if (!sink) return;
  Variant argument(document);
  std::vector<DispArg> args{DispArg::variantRef(&argument)};
  DispatchInvoke(sink.get(), DISPATCH_METHOD, guiw::kOnMerge, args);
}

void TFormMailMerge::SaveUIOptions() {
  TMailMergeUIOptions options(UserID);
  options.SetCreateAddressLabels(m_addressLabels->isChecked());
  options.SetEditAfter(m_editAfter->isChecked());
  options.SetEditBefore(m_editBefore->isChecked());
  options.SetEmailSaveCopy(m_saveCopy->isChecked());
  if (!m_fileDirectory->text().isEmpty()) options.SetFileDirectory(ws(m_fileDirectory->text()));
}

void TFormMailMerge::SavePrinterOption() {
  if (m_printers->count() == 0 || m_printers->currentIndex() < 0) return;
  TMailMergeUIOptions(UserID).SetPrinter(ws(m_printers->currentText()));
}

TMergeChoices TFormMailMerge::GatherMergeChoices() const {
  const auto text = [this](const char* name) {
    if (auto* edit = findChild<QLineEdit*>(QString::fromLatin1(name))) return ws(edit->text());
    if (auto* memo = findChild<QPlainTextEdit*>(QString::fromLatin1(name)))
      return ws(memo->toPlainText());
    if (auto* spin = findChild<QAbstractSpinBox*>(QString::fromLatin1(name)))
      return ws(spin->text());
    return WideString();
  };
  const auto ticked = [this](const char* name) {
    const auto* box = findChild<QCheckBox*>(QString::fromLatin1(name));
    return box && box->isChecked();
  };
  const auto index = [this](const char* name) {
    const auto* box = findChild<QComboBox*>(QString::fromLatin1(name));
    return box ? box->currentIndex() : -1;
  };

  TMergeChoices c;
  c.EmailClient = m_emailSystem;
  c.LibraryPath = LibraryPath;
  c.Remote = Variant(Remote.toBool());
  c.SiteCode = SiteCode;
  c.TemplatePluginID = TemplatePluginID;
  c.TransportType = static_cast<int>(TransportType());
  c.UserID = UserID;
  const int output = m_outputTo->currentIndex();
  c.OutputTo = output >= 0 && output < 4 ? kOutputTypes[output] : -1;
  for (int i = 0; i < m_attachments.Count(); ++i) {
    const TTemplateAttachmentItem& item = m_attachments.GetItem(i);
    if (item.Deleted) continue;
    c.Attachments.push_back({static_cast<int>(item.AttachmentType_), item.FileID, item.FileName,
                             item.FullPath, item.PLUGINATTACHID});
  }
  c.AttachmentPath = AttachmentPath;
  c.BaseKeyCode = BaseKeyCode;
  c.BaseTable = m_mainTable.MainTableName;
  c.ConnectionString = ConnectionString();
  c.DoAttachments = m_historyAttachment->isChecked();
  c.DoHistory = m_historyRecord->isChecked();
  c.DoNotSolicit = m_solicit->isChecked();
  c.DoPrintLabels = m_addressLabels->isChecked();
  c.FollowUpChecked = m_followUp->isChecked();
  c.FollowUpEnabled = m_followUp->isEnabled();
  c.EditAfter = m_editAfter->isChecked();
  c.EditBefore = m_editBefore->isChecked();
  c.EmailBCC = ws(m_emailBCC->text());
  c.EmailCC = ws(m_emailCC->text());
  c.EmailFormat = m_emailFormat;
  c.EmailFrom = ws(m_emailFrom->text());
  c.EmailFromModified = m_emailFrom->isModified();
  c.EmailSaveCopy = m_saveCopy->isChecked();
  c.EmailSubject = ws(m_emailSubject->text());
  c.FaxBillingCode = m_faxDelivery.BillingCode;
  c.FaxClientCode = m_faxDelivery.ClientID;
  c.FaxCoverPage = GetSelectedCoverPageID();
  c.FaxDate = m_faxDelivery.DeliveryDate;
  c.FaxDelivery = m_faxDelivery.Delivery;
  c.FaxKeywords = m_faxDelivery.Keywords;
  c.FaxMessage = ws(m_faxText->toPlainText());
  c.FaxPriority = m_faxDelivery.Priority;
  c.FaxSendBy = m_faxDelivery.SendBy;
  c.FaxSendSecure = m_faxDelivery.SendSecure;
  c.FaxSubject = ws(m_faxSubject->text());
  c.FaxJobOptions = m_faxJobOptions;
  c.FileDirectory = ws(m_fileDirectory->text());
  c.MergeWith = MergeWith();
  c.CurrentEntityID = m_currentEntityID;
  c.CurrentEntityName = m_currentEntityName;
  c.GroupID = CurrentGroupID;
  c.GroupName = m_currentGroupName;
  c.SpecificGroupListed = m_specificGroups->count() > 0;
  c.SpecificGroupName = ws(m_specificGroups->currentText());
  c.SpecificGroupID = ws(m_specificGroups->currentData().toString());
  c.ExtEntityID = ExtEntityID();
  c.ExtEntityName = ExtEntityName();
  if (const TLookupInfo* info = ChosenLookupInfo()) c.LookupTableName = info->GetTableDBName();
  c.HistoryCategory = text("EditHistoryCategory");
  c.HistoryNotes = text("MemoHistoryNotes");
  c.HistoryRegarding = text("EditHistoryRegarding");
  c.HistoryResult = text("EditHistoryResult");
  c.LabelID = m_labelPluginID;
  c.LabelPrinter = m_labelPrinter;
  c.PrinterName = m_printers->currentIndex() >= 0 ? ws(m_printers->currentText()) : WideString();
  c.ActivityDateText = text("EditActivityDate");
  c.AlarmLeadText = text("EditAlarmLead");
  c.AlarmUnit = m_alarm->currentIndex();
  c.DurationText = text("EditDuration");
  c.DurationUnit = m_duration->currentIndex();
  c.CarryOverNotes = ticked("CheckBoxCarryOverNotes");
  c.FollowUpCategory = text("EditFollowUpCategory");
  c.FollowUpPriority = text("EditPriority");
  c.FollowUpNotes = text("MemoFollowUpNotes");
  c.FollowUpRegarding = text("EditFollowUpRegarding");
  c.SetAlarm = ticked("CheckBoxReminder");
  c.Timeless = ticked("CheckBoxActivityTimeless");
  c.FollowUpTypeIndex = index("ComboBoxFollowUpType");
  c.LeaderUserID = FollowUpLeaderID();
  c.MAPIProfileName = MAPIProfileName;
  c.TemplateName = ws(m_template->text());
  c.UserName = UserName;
  c.BaseCurrencySymbol = BaseCurrencySymbol;
  c.MultiCurrency = MultiCurrency;
  return c;
}

// --- Schema before editing ---------------------------------------------------------------

ado::RecordsetPtr TFormMailMerge::SchemaRow(TSchemaColumns column) {
  return RunQuery(TTemplateStore::SchemaRowQuery(column));
}

void TFormMailMerge::PrepareSchemaForEditBefore() {
  if (!m_editBefore->isChecked() || !EventSinkProvider) return;
  const ado::RecordsetPtr rs = SchemaRow(TSchemaColumns::DataCode);
  if (!rs) return;  // the failure has been shown; the host is not bothered on a guess
  if (!hasRow(rs)) {
    RequestSchemaRebuild();
    return;
  }
  const Variant code = rs->field(0L).Value();
  if (!isEmpty(code) && SameText(WideTrim(code.toString()), kRebuildRequest))
    RequestSchemaRebuild();
  else
    RefreshLocalSchema();
}

void TFormMailMerge::RefreshLocalSchema() {
  const WideString file = SchemaCacheFileName(UserID);
  if (WideFileExists(file)) {
    const DATE fileDate = GetFileDateTime(file);
    if (fileDate != 0) {
      const ado::RecordsetPtr rs = SchemaRow(TSchemaColumns::ModifyDate);
      if (!rs) return;
      if (!hasRow(rs)) {
        RequestSchemaRebuild();
        return;
      }
      try {
        const Variant modified = rs->field(0L).Value();
        if (!isEmpty(modified) && fileDate >= modified.toDate()) return;
      } catch (const std::exception&) {
        // A date that cannot be read: the file is fetched again.
      }
    }
  }
  const ado::RecordsetPtr rs = SchemaRow(TSchemaColumns::Data);
  if (!rs) return;
  if (!hasRow(rs)) {
    RequestSchemaRebuild();
    return;
  }
  try {
    if (WideFileExists(file)) WideDeleteFile(file);
    SaveBlobFieldToFile(rs->field(0L), file);
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateFmtToWide(kSchemaSaveError, {file, ExceptionMessageText(E)}));
  }
}

void TFormMailMerge::RequestSchemaRebuild() {
  m_waitWindow->SetMessageText(qs(TranslateToWide(kRebuildingSchema)));
  m_waitWindow->Center(kWaitWindowRaise);
  m_waitWindow->show();
  struct Hide {
    TFakeWindow* wait;
    ~Hide() { wait->hide(); }
  } hideAtEnd{m_waitWindow};

  const EventAnswers answers = ExchangeParams(
      [this](DISPID id, std::vector<Variant> args) {
        ComPtr<IDispatch> sink = EventSinkProvider(u"OnRequestRebuildSchema");
        if (!sink) return;
        std::vector<DispArg> dispArgs;
        for (Variant& arg : args) dispArgs.push_back(DispArg::variant(std::move(arg)));
        DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
      },
      guiw::kOnRequestRebuildSchema, {}, WithOutcome({}));
  if (answers.Succeeded()) return;
  const Variant& error = answers[u"Error"];
  const WideString text = isEmpty(error) ? WideString() : error.toString();
  if (text.empty()) {
    ShowErrorMessage(TranslateToWide(schema_cache_msg::kUnknownError));
    return;
  }
  ShowErrorMessage(
      TranslateFmtToWide(schema_cache_msg::kError, {text.ends_with(u'.') ? text : text + u"."}));
}

}  // namespace qdx
