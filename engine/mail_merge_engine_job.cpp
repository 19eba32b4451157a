// Internal_Merge: one merge job from the merge document to the clean-up. The steps
// are a table run in order by one loop, with their cancel checkpoints and progress
// positions; three guards, opened as the job goes on, decide what a failure cleans
// up (the exits table of the job); the three ends that run through share one end.
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/delivery/address_labels.h"
#include "engine/delivery/fax_delivery.h"
#include "engine/email/email_delivery.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host/edit_rounds.h"
#include "engine/host/host_prompts.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_checks.h"
#include "engine/job/job_cleanup.h"
#include "engine/job/job_files.h"
#include "engine/job/merged_files.h"
#include "engine/mail_merge_engine.h"
#include "engine/records/crm_records_steps.h"
#include "engine/template/job_word.h"
#include "engine/template/special_fields.h"
#include "engine/template/template_properties.h"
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

// The three ways a job that runs through ends; they share their clean-up.
enum class JobEnd { None, OnlyDataSource, Preview, Normal };
enum class Runs { Always, NotPreview, PluginEmailOnly };

// What the steps of one job hand on to each other.
struct JobRun {
  const Variant& document;
  MergeSource source;
  bool preview = false;
  int outputTo = 0;
  InitialData initial;

  // An e-mail job of the plug-in leaves its CRM rows to the host.
  bool CRMRows() const {
    return !(source == MergeSource::MergeFromPlugin && outputTo == docw::otEmail);
  }
};

// One step of the job: its name (for the reader), what it runs, the guard opened
// before it, the progress step it runs in (if any), whether a cancel is checked
// after it, the total position stored after it (0: none) and the end that may
// follow it.
struct JobStep {
  const char16_t* name;
  void (*run)(TMailMergeEngine& engine, JobRun& job);
  Runs runs = Runs::Always;
  int opens = kBeforeCleanUpGuard;
  const char16_t* progressText = nullptr;
  int progressInterval = 0;
  bool checkpoint = false;
  int totalAfter = 0;
  JobEnd endsIf = JobEnd::None;
};
}  // namespace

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
      m_progress.SetEnableCancel(false);
      m_progress.HandleProgress(msg::kThereWereErrors, 100, 500, BeforeStep::KeepLongProgress,
                                AfterStep::NoLongProgress);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      m_progress.HideProgress();
      TJobWord(*this).RestoreWordApplicationOptions();
    }
    // Once delivery started, whatever ended the job: the recipients not yet reached
    // are reported, each with why, and those reached are named, so that a rerun for
    // the rest reaches nobody twice.
    if (stage >= kDeliveryGuard) {
      try {
        FailRecipientsNotDone(error);
      } catch (...) {
        // The job's own failure is the one to report.
      }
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
      TJobCleanup(*this).CleanUpFiles();
    } else {
      // A job refused by its first checks leaves neither its document open nor its
      // file behind.
      TJobCleanup(*this).CloseMergeDocument();
    }
    HandleFatalError(error);
  }
  m_job->Stage = kBeforeCleanUpGuard;
  // A large job's fill and letters leave much of the heap free but kept; the host
  // process gets it back now rather than holding it for as long as it runs.
  malloc_trim(0);
  return m_job->Result;
}

void TMailMergeEngine::RunJobSteps(const Variant& document, MergeSource source) {
  using E = TMailMergeEngine;
  using R = JobRun;
  // The job's steps in their order (the numbers are the job's own step numbers).
  // After a step the loop checks for a cancel and then stores the total position;
  // a step with a progress text runs inside its progress step and stores its
  // position before the step's end is reported.
  static const JobStep kSteps[] = {
      {.name = u"1-3: the engine and the document",
       .run =
           [](E& e, R& r) {
             if (!e.m_initializeError.empty())
               RaiseEngineError(msg::k569ErrorOccurredInitialize, {WithPeriod(e.m_initializeError)},
                                kErrInitialize);
             e.TraceEnter(u"Internal_Merge");
             if (r.document.type() != VT_DISPATCH || !r.document.pdispVal)
               RaiseEngineError(msg::k528OmbrexCRMDocumentInvalid, 528);
             if (FAILED(r.document.pdispVal->QueryInterface(docw::IQDXDocument::iid,
                                                            e.m_job->Document.putVoid())))
               RaiseEngineError(msg::k528OmbrexCRMDocumentInvalid, 528);
             e.m_job->Info = std::make_unique<LateBound>(
                 LateBound(Variant(e.m_job->Document.get())).get(u"MailMergeInformation"));
           }},
      {.name = u"4-8: the rules that refuse a job before anything of it exists",
       .run =
           [](E& e, R& r) {
             const LateBound& info = e.Info();
             TJobChecks(e).ApplySalesProcessOptions();
             if (e.m_hostSet & hsMergeSilently)
               info.put(u"MergeSilently", Variant(e.m_mergeSilently));
             else
               e.m_mergeSilently = info.get(u"MergeSilently").toBool();
             TJobChecks(e).CheckSilentMode();
             e.DebugMessage(msg::kStartingMailMerge);
             if (!r.preview) TJobChecks(e).CheckWordInstances();
           }},
      // From here on the job's files go however the job ends.
      {.name = u"9-12: the host's values into the document",
       .run =
           [](E& e, R& r) {
             const LateBound& info = e.Info();
             e.SetOverRiddenProperties();
             e.ApplyMergeAsUserID();
             if (e.m_debugMode) ClearMailMergeDebugFolder(info.get(u"UserID").toString());
             e.m_job->DebugUserID = info.get(u"UserID").toString();
             e.m_job->Source = r.source;
             TJobChecks(e).CheckSystem();
           },
       .opens = kFilesGuard,
       .checkpoint = true},
      {.name = u"13-17: the job's values from the document",
       .run =
           [](E& e, R&) {
             const LateBound& info = e.Info();
             TJobChecks(e).CheckSetByHost();
             e.TakeJobValuesFromDocument();
             if (e.IsSalesProcessRun() && info.get(u"ContactIDs").toString().empty())
               info.put(u"ContactIDs", info.get(u"EntityIDs"));
             TJobChecks(e).ValidateRequiredProperties();
             e.m_job->HTTPTransport = e.m_transportType == enginew::transHTTP;
             TJobChecks(e).CheckAttachmentFolder();
           }},
      {.name = u"18: progress on",
       .run =
           [](E& e, R&) {
             e.Progress().SetProgressMax(100);
             e.Progress().SetShowProgress(true);
           },
       .totalAfter = 5},
      {.name = u"18: the first report",
       .run =
           [](E& e, R&) {
             e.Progress().HandleProgress(msg::kInitializingMailMerge, 25, 500,
                                         BeforeStep::StopLongProgress, AfterStep::NoLongProgress);
           }},
      {.name = u"19-20: the data components and the main table",
       .run =
           [](E& e, R& r) {
             if (!e.m_jobData) RaiseNotAvailable(u"Access to the CRM database");
             r.outputTo = e.OutputTo();
             e.m_jobData->CreateDataComponents(e);
             if (r.outputTo == docw::otFax && !r.preview) {
               if (!e.m_fax) e.m_fax = std::make_unique<TFaxDelivery>();
               e.m_fax->CreateFaxProvider(e, *e.m_jobData);
             }
             if (r.preview) TTemplateProperties(e).ReadPreviewTemplateProperties();
             e.m_jobData->LoadMainTable(e);
           },
       .checkpoint = true},
      {.name = u"21: the job's key and user",
       .run =
           [](E& e, R& r) {
             r.initial = e.m_jobData->GetInitialData(e);
             e.m_job->ID = r.initial.jobID;
             e.Info().put(u"UserName", Variant(r.initial.userName));
           },
       .checkpoint = true},
      {.name = u"21: the recipients counted",
       .run = [](E& e, R&) { e.m_jobData->ValidateRecipients(e); },
       .checkpoint = true},
      {.name = u"21: the job folder and log", .run = [](E& e, R&) { e.OpenJobFolderAndLog(); }},
      {.name = u"22: the template from the database",
       .run = [](E& e,
                 R&) { GetTemplateFromDatabase(e, e.Info().get(u"TemplatePluginID").toString()); },
       .runs = Runs::NotPreview,
       .progressText = msg::kRetrievingTemplate,
       .progressInterval = 500,
       .totalAfter = 15},
      {.name = u"23: the log header",
       .run =
           [](E& e, R& r) {
             e.m_job->Log.WriteHeader(e.m_job->ID, r.initial.userName,
                                      r.preview ? std::u16string() : e.m_job->TemplateName);
           },
       .checkpoint = true},
      {.name = u"24-26: the job mode, the template's properties, edits before the merge",
       .run =
           [](E& e, R& r) {
             if (r.source != MergeSource::MergeFromPlugin) {
               e.m_job->Mode = r.outputTo == docw::otEmail ? enginew::mmEmail
                               : r.outputTo == docw::otFax ? enginew::mmFax
                                                           : enginew::mmLetter;
             }
             TTemplateProperties(e).ApplyTemplateProperties();
             TEditRounds::EditBeforeMerge(e);
           },
       .checkpoint = true},
      {.name = u"27: the caller's attachments",
       .run =
           [](E& e, R& r) {
             if (r.outputTo == docw::otEmail) TEmailDelivery(e).GetAttachmentsFromPlugin();
           },
       .checkpoint = true,
       .totalAfter = 20},
      // From here on the data components are freed however the job ends.
      {.name = u"29: Word",
       .run = [](E& e, R&) { TJobWord(e).CreateWord(); },
       .opens = kDataGuard,
       .progressText = msg::kStartingWord,
       .progressInterval = 1000,
       .checkpoint = true,
       .totalAfter = 25},
      {.name = u"30: Word's options for the job",
       .run =
           [](E& e, R&) {
             TJobWord(e).SaveWordApplicationOptions();
             TJobWord(e).SetWordApplicationOptions();
           }},
      {.name = u"31: the template opened",
       .run = [](E& e, R&) { TJobWord(e).OpenTemplate(); },
       .progressText = msg::kOpeningTemplate,
       .progressInterval = 500,
       .checkpoint = true,
       .totalAfter = 30},
      {.name = u"32: the special and the merge fields",
       .run =
           [](E& e, R&) {
             JobSpecialFields(e).PrepareTemplate(*e.m_job->WordDocument);
             e.m_jobData->ProcessMergeFields(e, *e.m_job->WordDocument);
           },
       .checkpoint = true,
       .totalAfter = 33},
      {.name = u"33-34: the record a preview merges with, the address prompt",
       .run =
           [](E& e, R& r) {
             if (r.preview)
               e.Info().put(u"CurrentEntityID", Variant(e.m_jobData->GetPreviewEntity(e)));
             TAddressLabels(e).CheckAddressPrompt();
           },
       .checkpoint = true},
      {.name = u"34: the data source",
       .run = [](E& e, R&) { e.m_job->DataSourceFile = e.m_jobData->PopulateDataSource(e); },
       .checkpoint = true,
       .totalAfter = 53,
       .endsIf = JobEnd::OnlyDataSource},
      {.name = u"36: the recipients left and their account managers",
       .run =
           [](E& e, R&) {
             e.m_jobData->CheckAllRecipientsExcluded(e);
             e.m_jobData->GetAccountManagerInfo(e);
           },
       .checkpoint = true,
       .totalAfter = 55},
      {.name = u"36: Word's mail merge",
       .run = [](E& e, R&) { TJobWord(e).MergeDocuments(); },
       .checkpoint = true,
       .totalAfter = 70,
       .endsIf = JobEnd::Preview},
      {.name = u"37: edits after the merge, the label question of template letters",
       .run =
           [](E& e, R& r) {
             TEditRounds::TemplateRunEditPass(e);
             if (r.source == MergeSource::MergeFromPlugin && r.outputTo == docw::otFile)
               TAddressLabels(e).OfferAddressLabels();
             THostPrompts(e).FaxOptionsPrompt();
             TEditRounds::DocumentRunEditPass(e);
           },
       .checkpoint = true},
      {.name = u"38: naming and the bodies of the merged documents",
       .run =
           [](E& e, R&) {
             TCRMRecordsSteps(e).SetRecipientRegarding();
             TMergedFiles(e).NameMergedDocuments();
             TEmailDelivery(e).TransformDocuments();
           },
       .checkpoint = true,
       .totalAfter = 75},
      {.name = u"38: the attachments downloaded",
       .run = [](E& e, R&) { TEmailDelivery(e).DownloadAttachments(); },
       .checkpoint = true},
      // From here on the failed recipients are reported however the job ends.
      {.name = u"39: delivery",
       .run = [](E& e, R&) { TMergedFiles(e).DeliverDocuments(); },
       .opens = kDeliveryGuard,
       .checkpoint = true,
       .totalAfter = 80},
      // The host keeps its own records of a plug-in's e-mail: the job ends with its log.
      {.name = u"40: a plug-in's e-mail job: the log, then the end",
       .run = [](E& e, R&) { TJobCleanup(e).TransferLogFile(); },
       .runs = Runs::PluginEmailOnly,
       .checkpoint = true,
       .endsIf = JobEnd::Normal},
      // The letters reach their folder before the CRM records them, so a letter that
      // could not be written gets no rows.
      {.name = u"41: the merged files transferred",
       .run = [](E& e, R&) { TMergedFiles(e).TransferMergedFiles(); },
       .checkpoint = true,
       .totalAfter = 82},
      {.name = u"41: activities",
       .run = [](E& e, R&) { TCRMRecordsSteps(e).CreateActivities(); },
       .checkpoint = true,
       .totalAfter = 84},
      {.name = u"41: history records",
       .run = [](E& e, R&) { TCRMRecordsSteps(e).CreateHistoryRecords(); },
       .checkpoint = true,
       .totalAfter = 87},
      {.name = u"41: attachment records",
       .run =
           [](E& e, R&) {
             TCRMRecordsSteps(e).CreateAttachmentRecords();
             e.m_job->CRMRowsDone = true;
           },
       .checkpoint = true,
       .totalAfter = 94},
      {.name = u"41: labels",
       .run = [](E& e, R&) { TAddressLabels(e).PrintLabels(); },
       .checkpoint = true,
       .totalAfter = 97},
      {.name = u"42-43: failed recipients and the log",
       .run =
           [](E& e, R&) {
             const int issues = e.m_job->StatusList.GetIssuesCount();
             if (issues > 0) {
               if (!e.m_job->Log.IsOpen()) e.m_job->Log.OpenLog(e.m_job->LogFileName);
               e.m_job->IssuesGroupName = e.m_jobData->GetIssuesGroupName(e, nowAsDate());
               e.m_job->Log.LogMessage(
                   WideFormat(msg::kFailedMergeEntry, {issues, e.m_job->IssuesGroupName}));
             }
             TJobCleanup(e).TransferLogFile();
           },
       .checkpoint = true,
       .totalAfter = 100},
      {.name = u"43: finished",
       .run =
           [](E& e, R&) {
             e.Progress().SetEnableCancel(false);
             e.Progress().HandleProgress(msg::kFinished, 100, 500, BeforeStep::KeepLongProgress,
                                         AfterStep::NoLongProgress);
           }},
  };

  // What each end does before the clean-up they share; a failure in any of them is
  // the job's failure, as in any step.
  const auto endJob = [this](JobEnd end) {
    TJobWord word(*this);
    switch (end) {
      case JobEnd::OnlyDataSource: {
        m_job->Result = true;
        m_progress.HideProgress();
        word.CloseActiveDocument();
        word.CleanUpWord();
        word.RestoreWordApplicationOptions();
        MessageBeep(MB_ICONINFORMATION);
        const std::u16string text = WideFormat(TranslateWide(msg::kOnlyCreateDataSource1),
                                               {std::u16string(u"\r\n\r\n"), m_job->Folder}) +
                                    TranslateWide(msg::kOnlyCreateDataSource2);
        MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(msg::kCancelCaption).c_str(),
                    MB_ICONINFORMATION);
        break;
      }
      case JobEnd::Preview:
        m_progress.HideProgress();
        m_job->Result = true;
        m_job->MergedFileNameResult =
            m_job->StatusList.Count() ? m_job->StatusList.Item(0).MergedFileName : u"";
        word.RestoreWordApplicationOptions();
        word.CloseActiveDocument();
        word.ProtectDocumentFromComments(m_job->MergedFileNameResult);
        word.CloseActiveDocument();
        break;
      case JobEnd::Normal:
        // 44-48
        word.RestoreWordApplicationOptions();
        m_progress.HideProgress();
        THostPrompts(*this).CompletionPrompt();
        THostPrompts(*this).FollowUpPrompt();
        m_job->Result = true;
        m_jobData->CreateFailedMergeGroup(*this, m_job->IssuesGroupName);
        TEditRounds::ShowCopyErrors(*this);
        break;
      case JobEnd::None:
        return;
    }
    // 49: the data source stop has put Word away already.
    if (end != JobEnd::OnlyDataSource) {
      word.CleanUpWord();
      DebugMessage(msg::kFinishedMailMerge);
    }
    m_jobData->CleanUpDataComponents(*this);
    TJobCleanup(*this).CleanUpFiles();
    if (end == JobEnd::Normal) TraceExit(u"Internal_Merge");
    m_job->Stage = kBeforeCleanUpGuard;
  };

  m_job->Stage = kBeforeCleanUpGuard;
  JobRun run{.document = document,
             .source = source,
             .preview = source == MergeSource::MergePreview,
             .outputTo = 0,
             .initial = {}};
  for (const JobStep& step : kSteps) {
    if (step.runs == Runs::NotPreview && run.preview) continue;
    if (step.runs == Runs::PluginEmailOnly && run.CRMRows()) continue;
    if (step.opens != kBeforeCleanUpGuard) m_job->Stage = step.opens;
    if (step.progressText) {
      m_progress.BeginProgressStep(step.progressText, 25, step.progressInterval);
      step.run(*this, run);
      m_progress.SetProgressTotalPosition(step.totalAfter);
      m_progress.EndProgressStep(step.progressText);
    } else {
      step.run(*this, run);
    }
    if (step.checkpoint) m_progress.CheckCanceled();
    if (!step.progressText && step.totalAfter) m_progress.SetProgressTotalPosition(step.totalAfter);
    const bool ends = (step.endsIf == JobEnd::OnlyDataSource &&
                       ReadRegistryBool(u"OnlyCreateDataSource", false)) ||
                      (step.endsIf == JobEnd::Preview && run.preview) ||
                      step.endsIf == JobEnd::Normal;
    if (ends) return endJob(step.endsIf);
  }
  endJob(JobEnd::Normal);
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
    m_connectionString = UnscrambleWide(text(u"ConnectionString"), defaultScramblerKey());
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
  m_job->MultiCurrency = info.get(u"MultiCurrency").toBool();
  m_job->BaseCurrencySymbol = text(u"BaseCurrencySymbol");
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
    // A killed job cannot clean up after itself: the next job of the user does.
    removeAbandonedFolders(pathFromWide(temp), utf16ToUtf8(m_userID + u" ("));
    std::error_code error;
    m_job->Start = CreateFolderNamedByTime(folderAt, error);
    m_job->Folder = WideIncludeTrailingPathDelimiter(wideFromPath(folderAt(m_job->Start)));
    if (error) RaiseEngineError(msg::k536CreateFolder, {m_job->Folder}, kErrInternal);
    try {
      m_job->FolderHold = std::make_unique<FolderInUse>(folderAt(m_job->Start));
    } catch (const std::system_error&) {
      RaiseEngineError(msg::k536CreateFolder, {m_job->Folder}, kErrInternal);
    }
    m_job->LogFileName = m_job->Folder + u"Mail Merge (" + m_userID + u") " +
                         FormatFileDateTime(m_job->Start) + u".log";
  }
  m_job->Log.OpenLog(m_job->LogFileName);
  m_job->OpenedLog = true;
}

}  // namespace qdx::engine
