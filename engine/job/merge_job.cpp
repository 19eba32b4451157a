// Internal_Merge: one merge job from the merge document to the clean-up. The steps
// run in a fixed order with a cancel checkpoint after each; three guards, opened as
// the job goes on, decide what a failure cleans up (the exits table of the job).
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/delivery/fax_delivery.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_files.h"
#include "engine/mail_merge_engine.h"
#include "engine/template/special_fields.h"
#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/browser_window.h"
#include "shared/path_mgr.h"
#include "shared/scrambler.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

// How far a job got: which clean-up its failure runs.
enum JobStage {
  kBeforeCleanUpGuard = 0,  // refused by the first checks: nothing to clean up
  kFilesGuard = 1,          // the job's files are removed
  kDataGuard = 2,           // and its data components freed
  kDeliveryGuard = 3,       // and the failed recipients reported
};

int EngineCodeOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EEngineError& e) {
    return e.Code();
  } catch (...) {
    return 0;
  }
}

std::u16string WithPeriod(std::u16string text) {
  if (text.empty() || text.back() != u'.') text += u'.';
  return text;
}
}  // namespace

std::u16string TMailMergeEngine::DebugFolder() const {
  return m_debugMode ? GetMailMergeDebugPath(m_job->DebugUserID) : std::u16string();
}

const LateBound& TMailMergeEngine::Info() const {
  if (!m_job->Info) RaiseEngineError(msg::k528OmbrexCRMDocumentInvalid, 528);
  return *m_job->Info;
}

int TMailMergeEngine::OutputTo() const {
  return Info().get(u"OutputTo").toInt32();
}

void TMailMergeEngine::RaiseNotAvailable(std::u16string_view what) {
  RaiseEngineError(msg::kStepNotAvailable, {std::u16string(what)}, kErrInternal);
}

bool TMailMergeEngine::Internal_Merge(const Variant& document, MergeSource source) {
  m_job->Source = source;
  int stage = kBeforeCleanUpGuard;
  try {
    RunJobSteps(document, source);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    m_job->EngineError = EngineCodeOf(error);
    stage = m_job->Stage;
    if (m_job->EngineError == 561) {
      SetEnableCancel(false);
      ShowProgressTexts(msg::kProgressMessage1, msg::kThereWereErrors, msg::kProgressMessage3);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      HideProgress();
      RestoreWordApplicationOptions();
    }
    if (stage >= kDeliveryGuard && m_jobData) {
      try {
        m_jobData->CreateFailedMergeGroup(*this, m_job->IssuesGroupName);
      } catch (...) {
        // The job's own failure is the one to report.
      }
      TEditRounds::ShowCopyErrors(*this);
    }
    if (stage >= kDataGuard && m_jobData) m_jobData->CleanUpDataComponents(*this);
    if (stage >= kFilesGuard) {
      CleanUpFiles();
    } else {
      // A job refused by its first checks leaves neither its document open nor its
      // file behind.
      CloseMergeDocument();
    }
    CleanUpWord();
    HandleFatalError(error);
  }
  m_job->Stage = kBeforeCleanUpGuard;
  return m_job->Result;
}

void TMailMergeEngine::RunJobSteps(const Variant& document, MergeSource source) {
  m_job->Stage = kBeforeCleanUpGuard;
  const bool preview = source == MergeSource::MergePreview;
  // 1-3: the engine itself and the document.
  if (!m_initializeError.empty())
    RaiseEngineError(msg::k569ErrorOccurredInitialize, {WithPeriod(m_initializeError)},
                     kErrInitialize);
  TraceEnter(u"Internal_Merge");
  if (document.type() != VT_DISPATCH || !document.pdispVal)
    RaiseEngineError(msg::k528OmbrexCRMDocumentInvalid, 528);
  if (FAILED(document.pdispVal->QueryInterface(docw::IQDXDocument::iid, m_job->Document.putVoid())))
    RaiseEngineError(msg::k528OmbrexCRMDocumentInvalid, 528);
  m_job->Info = std::make_unique<LateBound>(
      LateBound(Variant(m_job->Document.get())).get(u"MailMergeInformation"));
  const LateBound& info = *m_job->Info;

  // 4-8: the rules that refuse a job before anything of it exists.
  ApplySalesProcessOptions();
  if (m_hostSet & hsMergeSilently)
    info.put(u"MergeSilently", Variant(m_mergeSilently));
  else
    m_mergeSilently = info.get(u"MergeSilently").toBool();
  CheckSilentMode();
  DebugMessage(msg::kStartingMailMerge);
  if (!preview) CheckWordInstances();

  // From here on the job's files go however the job ends.
  m_job->Stage = kFilesGuard;
  SetOverRiddenProperties();
  ApplyMergeAsUserID();
  if (m_debugMode) ClearMailMergeDebugFolder(info.get(u"UserID").toString());
  m_job->DebugUserID = info.get(u"UserID").toString();
  m_job->Source = source;
  CheckSystem();
  CheckCanceled();
  CheckSetByHost();
  TakeJobValuesFromDocument();
  if (IsSalesProcessRun() && info.get(u"ContactIDs").toString().empty())
    info.put(u"ContactIDs", info.get(u"EntityIDs"));
  ValidateRequiredProperties();
  m_job->HTTPTransport = m_transportType == enginew::transHTTP;
  CheckAttachmentFolder();

  // 18-21: progress, the data components, the recipients, the job folder and log.
  SetProgressMax(100);
  SetShowProgress(true);
  SetProgressTotalPosition(5);
  HandleProgress(msg::kInitializingMailMerge, 25, 500, BeforeStep::StopLongProgress,
                 AfterStep::NoLongProgress);
  if (!m_jobData) RaiseNotAvailable(u"Access to the CRM database");
  const int outputTo = OutputTo();
  m_jobData->CreateDataComponents(*this);
  if (outputTo == docw::otFax && !preview) {
    if (!m_fax) m_fax = std::make_unique<TFaxDelivery>();
    m_fax->CreateFaxProvider(*this, *m_jobData);
  }
  if (preview) ReadPreviewTemplateProperties();
  m_jobData->LoadMainTable(*this);
  CheckCanceled();
  const InitialData initial = m_jobData->GetInitialData(*this);
  m_job->ID = initial.jobID;
  CheckCanceled();
  m_jobData->ValidateRecipients(*this);
  CheckCanceled();
  OpenJobFolderAndLog();

  // 22-23: the template and the log header.
  if (!preview) {
    BeginProgressStep(msg::kRetrievingTemplate, 25, 500);
    GetTemplateFromDatabase(info.get(u"TemplatePluginID").toString());
    SetProgressTotalPosition(15);
    EndProgressStep(msg::kRetrievingTemplate);
  }
  m_job->Log.WriteHeader(m_job->ID, initial.userName,
                         preview ? std::u16string() : m_job->TemplateName);
  CheckCanceled();

  // 24-27: the job mode, the template's own properties, edits before the merge.
  if (source != MergeSource::MergeFromPlugin) {
    m_job->Mode = outputTo == docw::otEmail ? enginew::mmEmail
                  : outputTo == docw::otFax ? enginew::mmFax
                                            : enginew::mmLetter;
  }
  ApplyTemplateProperties();
  TEditRounds::EditBeforeMerge(*this);
  CheckCanceled();
  if (outputTo == docw::otEmail) GetAttachmentsFromPlugin();
  SetProgressTotalPosition(20);
  CheckCanceled();

  // From here on the data components are freed however the job ends.
  m_job->Stage = kDataGuard;
  BeginProgressStep(msg::kStartingWord, 25, 1000);
  CreateWord();
  SetProgressTotalPosition(25);
  EndProgressStep(msg::kStartingWord);
  CheckCanceled();
  SaveWordApplicationOptions();
  SetWordApplicationOptions();
  BeginProgressStep(msg::kOpeningTemplate, 25, 500);
  OpenTemplate();
  SetProgressTotalPosition(30);
  EndProgressStep(msg::kOpeningTemplate);
  CheckCanceled();
  SpecialFields().PrepareTemplate(*m_job->WordDocument);
  m_jobData->ProcessMergeFields(*this, *m_job->WordDocument);
  CheckCanceled();
  SetProgressTotalPosition(33);
  // 33: the record a preview merges with.
  if (preview) info.put(u"CurrentEntityID", Variant(m_jobData->GetPreviewEntity(*this)));
  CheckAddressPrompt();
  CheckCanceled();
  m_job->DataSourceFile = m_jobData->PopulateDataSource(*this);
  CheckCanceled();
  SetProgressTotalPosition(53);

  if (ReadRegistryBool(u"OnlyCreateDataSource", false)) {
    m_job->Result = true;
    HideProgress();
    CloseActiveDocument();
    CleanUpWord();
    RestoreWordApplicationOptions();
    MessageBeep(MB_ICONINFORMATION);
    const std::u16string text = WideFormat(TranslateWide(msg::kOnlyCreateDataSource1),
                                           {std::u16string(u"\r\n\r\n"), m_job->Folder}) +
                                TranslateWide(msg::kOnlyCreateDataSource2);
    MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(msg::kCancelCaption).c_str(),
                MB_ICONINFORMATION);
    m_jobData->CleanUpDataComponents(*this);
    CleanUpFiles();
    m_job->Stage = kBeforeCleanUpGuard;
    return;
  }

  // 36: Word's mail merge.
  m_jobData->CheckAllRecipientsExcluded(*this);
  m_jobData->GetAccountManagerInfo(*this);
  CheckCanceled();
  SetProgressTotalPosition(55);
  MergeDocuments();
  CheckCanceled();
  SetProgressTotalPosition(70);
  if (preview) {
    HideProgress();
    m_job->Result = true;
    m_job->MergedFileNameResult =
        m_job->StatusList.Count() ? m_job->StatusList.Item(0).MergedFileName : u"";
    RestoreWordApplicationOptions();
    CloseActiveDocument();
    ProtectDocumentFromComments(m_job->MergedFileNameResult);
    CloseActiveDocument();
    CleanUpWord();
    DebugMessage(msg::kFinishedMailMerge);
    m_jobData->CleanUpDataComponents(*this);
    CleanUpFiles();
    m_job->Stage = kBeforeCleanUpGuard;
    return;
  }

  // 37-38: edits after the merge, the label question of template letters, naming.
  CheckCanceled();
  TEditRounds::TemplateRunEditPass(*this);
  if (source == MergeSource::MergeFromPlugin && outputTo == docw::otFile) OfferAddressLabels();
  FaxOptionsPrompt();
  TEditRounds::DocumentRunEditPass(*this);
  CheckCanceled();
  SetRecipientRegarding();
  NameMergedDocuments();
  TransformDocuments();
  CheckCanceled();
  SetProgressTotalPosition(75);
  DownloadAttachments();
  CheckCanceled();

  // From here on the failed recipients are reported however the job ends.
  m_job->Stage = kDeliveryGuard;
  DeliverDocuments();
  CheckCanceled();
  SetProgressTotalPosition(80);
  // An e-mail job of the plug-in leaves its CRM rows to the host.
  const bool crmRows = !(source == MergeSource::MergeFromPlugin && outputTo == docw::otEmail);
  if (crmRows) CreateActivities();
  CheckCanceled();
  SetProgressTotalPosition(82);
  if (crmRows) CreateHistoryRecords();
  CheckCanceled();
  SetProgressTotalPosition(84);
  if (crmRows) CreateAttachmentRecords();
  CheckCanceled();
  SetProgressTotalPosition(87);
  TransferMergedFiles();
  CheckCanceled();
  SetProgressTotalPosition(94);
  PrintLabels();
  CheckCanceled();
  SetProgressTotalPosition(97);

  // 42-43: failed recipients and the log.
  const int issues = m_job->StatusList.GetIssuesCount();
  if (issues > 0) {
    if (!m_job->Log.IsOpen()) m_job->Log.OpenLog(m_job->LogFileName);
    m_job->IssuesGroupName = m_jobData->GetIssuesGroupName(*this, nowAsDate());
    m_job->Log.LogMessage(WideFormat(msg::kFailedMergeEntry, {issues, m_job->IssuesGroupName}));
  }
  TransferLogFile();
  CheckCanceled();
  SetProgressTotalPosition(100);
  SetEnableCancel(false);
  ShowProgressTexts(msg::kProgressMessage1, msg::kFinished, msg::kProgressMessage3);

  // 44-49: the normal end.
  RestoreWordApplicationOptions();
  HideProgress();
  CompletionPrompt();
  FollowUpPrompt();
  m_job->Result = true;
  m_jobData->CreateFailedMergeGroup(*this, m_job->IssuesGroupName);
  TEditRounds::ShowCopyErrors(*this);
  CleanUpWord();
  DebugMessage(msg::kFinishedMailMerge);
  m_jobData->CleanUpDataComponents(*this);
  CleanUpFiles();
  TraceExit(u"Internal_Merge");
  m_job->Stage = kBeforeCleanUpGuard;
}

void TMailMergeEngine::ApplyMergeAsUserID() {
  const LateBound& info = Info();
  const std::u16string mergeAs = info.get(u"MergeAsUserID").toString();
  if (mergeAs.empty()) return;
  m_job->StartedForUserID = info.get(u"UserID").toString();
  m_userID = mergeAs;
  info.put(u"UserID", Variant(mergeAs));
}

void TMailMergeEngine::TakeJobValuesFromDocument() {
  const LateBound& info = Info();
  auto text = [&](const char16_t* name) { return info.get(name).toString(); };
  m_attachmentPath = text(u"AttachmentPath");
  m_baseKeyCode = text(u"BaseKeyCode");
  if (!(m_hostSet & hsConnectionString)) {
    // The document keeps the connection string scrambled.
    m_connectionString = AnsiToWide(
        CryptString(WideToAnsi(text(u"ConnectionString")), defaultScramblerKey(), false));
  }
  m_emailSystem = static_cast<enginew::EmailSystem>(info.get(u"EmailClient").toInt32());
  m_libraryPath = text(u"LibraryPath");
  m_mapiProfileName = text(u"MAPIProfileName");
  m_remote = info.get(u"Remote").toBool();
  m_siteCode = text(u"SiteCode");
  m_transportType = static_cast<enginew::TransportType>(info.get(u"TransportType").toInt32());
  m_userID = text(u"UserID");
  m_job->SalesProcessRun = IsSalesProcessRun();
  m_job->PromptHistory = info.get(u"PromptHistory").toBool();
  m_job->EditAfter = info.get(u"EditAfter").toBool();
}

void TMailMergeEngine::OpenJobFolderAndLog() {
  m_job->Start = nowAsDate();
  const std::u16string temp = GetMailMergeTempPath(m_userID);
  if (m_job->Source == MergeSource::MergePreview) {
    m_job->Folder = temp;
    if (!WideForceDirectories(m_job->Folder))
      RaiseEngineError(msg::k536CreateFolder, {m_job->Folder}, kErrInternal);
    m_job->LogFileName = m_job->Folder + u"Preview.log";
    WideDeleteFile(m_job->LogFileName);
  } else {
    const auto folderAt = [&](DATE start) {
      return pathFromWide(temp + m_userID + u" (" + FormatFileDateTime(start) + u")");
    };
    std::error_code error;
    m_job->Start = CreateFolderNamedByTime(folderAt, error);
    m_job->Folder = WideIncludeTrailingPathDelimiter(wideFromPath(folderAt(m_job->Start)));
    if (error) RaiseEngineError(msg::k536CreateFolder, {m_job->Folder}, kErrInternal);
    m_job->LogFileName = m_job->Folder + u"Mail Merge (" + m_userID + u") " +
                         FormatFileDateTime(m_job->Start) + u".log";
  }
  m_job->Log.OpenLog(m_job->LogFileName);
  m_job->OpenedLog = true;
}

}  // namespace qdx::engine
