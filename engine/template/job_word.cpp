// The engine's side of Word: the job's Word application, its options saved, set
// for the job and put back, the template from the CRM database opened as the main
// document, Word's mail merge over the job's data source (one document per
// recipient or combined documents), the protection of a preview and Word quit at
// the end. Every call goes through Word's automation surface by name. One
// apartment thread.
#include "engine/template/job_word.h"

#include <array>
#include <filesystem>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "engine/registry_switches.h"
#include "engine/template/connection_override.h"
#include "engine/template/special_fields.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "shared/path_mgr.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

// Word's options the job switches off, with the value it sets.
struct JobOption {
  const char16_t* name;
  bool application;  // Application.X rather than Options.X
  Variant jobValue;
};

const std::vector<JobOption>& JobOptions() {
  static const std::vector<JobOption> options{
      {u"DisplayAlerts", true, Variant(0)},
      {u"SaveNormalPrompt", false, Variant(false)},
      {u"AllowFastSave", false, Variant(false)},
      {u"SavePropertiesPrompt", false, Variant(false)},
      {u"CreateBackup", false, Variant(false)},
      {u"CheckSpellingAsYouType", false, Variant(false)},
      {u"CheckGrammarAsYouType", false, Variant(false)},
      {u"ShowReadabilityStatistics", false, Variant(false)},
      {u"SuggestSpellingCorrections", false, Variant(false)},
      {u"CheckGrammarWithSpelling", false, Variant(false)},
      {u"BackgroundSave", false, Variant(false)},
      {u"DefaultOpenFormat", false, Variant(1)},
      {u"BackgroundOpen", false, Variant(false)},
      {u"LocalNetworkFile", false, Variant(true)},
      {u"PromptUpdateStyle", false, Variant(false)},
      {u"WarnBeforeSavingPrintingSendingMarkup", false, Variant(false)},
      {u"ShowFormatError", false, Variant(false)},
      {u"FormatScanning", false, Variant(false)},
  };
  return options;
}

constexpr char16_t kAutomationSecurity[] = u"AutomationSecurity";
constexpr int kForceDisable = 3;
constexpr int kTemplatePluginType = 25;

// How Word reads the job's data source: the Jet provider's connection and the query
// of the recipients not skipped, or the overrides of the registry.
struct DataSourceQuery {
  std::u16string connection;
  std::u16string query;
};

DataSourceQuery WordDataSourceQuery(TJobContext& engine, const std::u16string& shortPath) {
  std::u16string provider = ReadRegistryString(u"Provider");
  if (provider.empty()) provider = u"Microsoft.Jet.OLEDB.4.0";
  DataSourceQuery source{
      u"Provider=" + provider + u";User ID=Admin;Data Source=" + shortPath + u";Mode=Read;",
      u"SELECT * FROM [QDXMAILMERGE] WHERE ([SKIP] = 'F') ORDER BY [POSITION]"};
  const std::u16string connectionOverride = ReadRegistryString(u"DataSourceConnection");
  if (!connectionOverride.empty()) {
    source.connection = SubstituteOnePath(connectionOverride, shortPath);
    // The connection text is not traced: it may name a password.
    engine.MergeLog().LogMessage(msg::kOverriddenConnectionLog + std::u16string(u"(set)"));
  }
  const std::u16string queryOverride = ReadRegistryString(u"DataSourceSQLStatement");
  if (!queryOverride.empty()) {
    source.query = queryOverride;
    engine.DebugMessage(msg::kOverriddenSQLDebug + source.query);
    engine.MergeLog().LogMessage(msg::kOverriddenSQLLog + source.query);
  }
  return source;
}

}  // namespace

void TJobWord::CreateWord() {
  TJobState& job = m_engine.Job();
  CLSID clsid{};
  throwIfFailed(CLSIDFromProgID(u"Word.Application", &clsid));
  ComPtr<IDispatch> word;
  throwIfFailed(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, word.putVoid()));
  job.Word = std::make_unique<LateBound>(word);
}

void TJobWord::SaveWordApplicationOptions() {
  TJobState& job = m_engine.Job();
  if (!job.Word) return;
  job.SavedWordOptions.clear();
  try {
    const LateBound options = job.Word->object(u"Options");
    for (const JobOption& option : JobOptions()) {
      const Variant value =
          option.application ? job.Word->get(option.name) : options.get(option.name);
      job.SavedWordOptions.emplace_back(option.name, value);
    }
    job.SavedWordOptions.emplace_back(kAutomationSecurity, job.Word->get(kAutomationSecurity));
  } catch (const ComError& e) {
    // Options not read keep their earlier values; the job goes on.
    m_engine.DebugMessage(e.description(), u"SaveWordApplicationOptions");
  }
}

void TJobWord::SetWordApplicationOptions() {
  TJobState& job = m_engine.Job();
  if (!job.Word) return;
  const LateBound options = job.Word->object(u"Options");
  for (const JobOption& option : JobOptions()) {
    if (option.application)
      job.Word->put(option.name, option.jobValue);
    else
      options.put(option.name, option.jobValue);
  }
  if (ReadRegistryBool(u"SecurityForceDisable", false))
    job.Word->put(kAutomationSecurity, Variant(kForceDisable));
}

void TJobWord::RestoreWordApplicationOptions() {
  TJobState& job = m_engine.Job();
  if (!job.Word) return;
  try {
    const LateBound options = job.Word->object(u"Options");
    for (const auto& [name, value] : job.SavedWordOptions) {
      // The security setting goes back to what it was, not to "low".
      const bool application = name == u"DisplayAlerts" || name == kAutomationSecurity;
      if (application)
        job.Word->put(name, value);
      else
        options.put(name, value);
    }
  } catch (const ComError& e) {
    m_engine.DebugMessage(e.description(), u"RestoreWordApplicationOptions");
  }
}

void GetTemplateFromDatabase(TJobContext& engine, const std::u16string& pluginID) {
  TJobState& job = engine.Job();
  job.TemplateFile = job.Folder + job.ID + u".dot";
  const std::optional<TemplateRow> row =
      engine.JobData()->ReadTemplate(engine, pluginID, job.TemplateFile);
  if (!row) RaiseEngineError(msg::k532RequestedMicrosoftWordTemplateEither, 532);
  if (row->dataNull) RaiseEngineError(msg::k533DATAPluginIDNull, {pluginID}, 533);
  job.TemplateName = row->name;
  const LateBound& info = engine.Info();
  if (info.get(u"TemplatePluginID").toString().empty())
    info.put(u"TemplatePluginID", Variant(pluginID));
  if (info.get(u"TemplatePluginName").toString().empty())
    info.put(u"TemplatePluginName", Variant(job.TemplateName));
  job.TemplateFamily = row->family.empty() ? std::u16string(msg::kUndefinedFamily) : row->family;
  if (row->type != kTemplatePluginType) RaiseEngineError(msg::k564PluginTypeInvalidOnlyType, 564);
}

void TJobWord::OpenTemplate() {
  TJobState& job = m_engine.Job();
  if (!job.Word) return;
  try {
    job.WordDocument = std::make_unique<LateBound>(
        job.Word->object(u"Documents")
            .object(u"Open", {Variant(job.TemplateFile), Variant(false), Variant(false),
                              Variant(false), Variant(u""), Variant(u""), Variant(false),
                              Variant(u""), Variant(u""), Variant(2)}));
  } catch (const ComError& e) {
    job.Log.LogException(std::current_exception());
    std::u16string reason = e.description();
    if (reason.empty() || reason.back() != u'.') reason += u'.';
    RaiseEngineError(msg::k552ErrorTryingOpenMicrosoftWord, {job.TemplateFile, reason}, 552);
  }
  try {
    job.Word->object(u"Options").put(u"PrintBackground", Variant(false));
  } catch (const ComError&) {
    // Printing in the foreground is only a preference.
  }
}

LateBound TJobWord::OpenDocument(const std::u16string& fileName, int format) {
  TJobState& job = m_engine.Job();
  const LateBound document(
      job.Word->object(u"Documents")
          .object(u"Open",
                  {Variant(fileName), Variant(false), Variant(false), Variant(false), Variant(u""),
                   Variant(u""), Variant(false), Variant(u""), Variant(u""), Variant(format)}));
  try {
    job.Word->object(u"Options").put(u"PrintBackground", Variant(false));
  } catch (const ComError&) {
    // Printing in the foreground is only a preference.
  }
  return document;
}

void TJobWord::CloseActiveDocument() {
  TJobState& job = m_engine.Job();
  if (!job.Word) return;
  const LateBound documents = job.Word->object(u"Documents");
  if (documents.get(u"Count").toInt32() <= 0) return;
  job.Word->object(u"ActiveDocument").call(u"Close", {Variant(false)});
}

namespace {

// Word's mail merge over the opened data source: a range of records at a time into
// a document of its own in the job's merged-file folder.
class WordMerge {
 public:
  WordMerge(TJobContext& engine, const TJobWord& word, LateBound mailMerge, bool suppressBlankLines)
      : m_engine(engine),
        m_job(engine.Job()),
        m_mailMerge(std::move(mailMerge)),
        m_suppressBlankLines(suppressBlankLines),
        m_dataSource(m_mailMerge.object(u"DataSource")),
        m_templateItem(m_job.WordDocument->get(u"FullName").toString()),
        m_folder(word.MergedFileFolder()),
        // Word's collection of open documents is one object for the application's life.
        m_documents(m_job.Word->object(u"Documents")) {}

  void start() { m_dataSource.put(u"ActiveRecord", Variant(1)); }

  // Blocks of ContactsPerDocument recipients, the last taking the rest.
  void combined(int n) {
    const int perDocument = m_job.ContactsPerDocument;
    const int count = (n + perDocument - 1) / perDocument;
    m_job.CombinedOutput = true;
    m_engine.Progress().SetProgressMax(count);
    int first = 1;
    int last = count == 1 ? n : perDocument;
    int entry = 0;
    for (int k = 1; k <= count; ++k) {
      m_engine.Progress().CheckCanceled();
      m_engine.Progress().HandleProgress(WideFormat(msg::kMergingCombinedDocument, {k, count}), k,
                                         500, BeforeStep::KeepLongProgress,
                                         AfterStep::NoLongProgress);
      const TStatusPath file = mergeRange(first, last, {first, last, entry - 1});
      m_job.CombinedFiles.push_back(file.str());
      TMailMergeStatusList& list = m_job.StatusList;
      for (int left = last - first + 1; left > 0 && entry < list.Count(); ++entry) {
        if (list.GetSkip(entry)) continue;
        list.SetMergedFileName(entry, file);
        list.SetMerged(entry);
        --left;
      }
      first = last + 1;
      last = std::min(last + perDocument, n);
    }
  }

  // A document per recipient not skipped.
  void each(int n) {
    m_engine.Progress().SetProgressMax(n);
    int record = 1;
    // Only the two fields the merge sets are written: the entry's other texts are
    // neither read nor written again.
    TMailMergeStatusList& list = m_job.StatusList;
    for (int i = 0; i < list.Count(); ++i) {
      if (list.GetSkip(i)) continue;
      m_engine.Progress().CheckCanceled();
      m_engine.Progress().HandleProgress(WideFormat(msg::kMergingDocument, {record, n}), record,
                                         500, BeforeStep::KeepLongProgress,
                                         AfterStep::NoLongProgress);
      list.SetMergedFileName(i, mergeRange(record, record, {0, 0, i}));
      list.SetMerged(i);
      ++record;
    }
  }

  void closeTemplate() {
    m_documents.object(u"Item", {m_templateItem}).call(u"Close", {Variant(false)});
  }

 private:
  // special: the first record, the last and the status index the special fields
  // start from (see TSpecialFields::ProcessSpecialFields).
  TStatusPath mergeRange(int first, int last, std::array<int, 3> special) {
    m_mailMerge.put(u"SuppressBlankLines", Variant(m_suppressBlankLines));
    m_mailMerge.put(u"Destination", Variant(0));
    m_dataSource.put(u"FirstRecord", Variant(first));
    m_dataSource.put(u"LastRecord", Variant(last));
    m_mailMerge.call(u"Execute", {Variant(true)});
    JobSpecialFields(m_engine).ProcessSpecialFields(special[0], special[1], special[2]);
    const TStatusPath file = TJobWord::NewMergedFileName(m_folder);
    // The merge's document stays the active one until it is closed.
    const LateBound merged = m_job.Word->object(u"ActiveDocument");
    merged.call(u"SaveAs", {Variant(file.str()), Variant(0)},
                {{u"AddToRecentFiles", Variant(false)}});
    merged.call(u"Close", {Variant(false)});
    m_documents.object(u"Item", {m_templateItem}).call(u"Activate");
    return file;
  }

  TJobContext& m_engine;
  TJobState& m_job;
  const LateBound m_mailMerge;
  const bool m_suppressBlankLines;
  const LateBound m_dataSource;
  const Variant m_templateItem;
  const TStatusPath::Text m_folder;
  const LateBound m_documents;
};

}  // namespace

void TJobWord::MergeDocuments() {
  TJobState& job = m_engine.Job();
  m_engine.TraceEnter(u"MergeDocuments");
  const LateBound& info = m_engine.Info();
  LateBound mailMerge = OpenMergeDataSource();
  const bool suppressBlankLines = ReadRegistryBool(u"SuppressBlankLines", true);
  job.ContactsPerDocument = std::max(1, ReadRegistryInteger(u"ContactsPerDocument", 100));
  const bool combineToFile = ReadRegistryBool(u"CombineOutputToFile", false);
  job.CombinedOutput = false;
  const int outputTo = m_engine.OutputTo();
  const bool combine =
      !info.get(u"DoAttachments").toBool() && !info.get(u"EditAfter").toBool() &&
      (outputTo == docw::otPrinter || (outputTo == docw::otFile && combineToFile)) &&
      job.ContactsPerDocument != 1;
  WordMerge merge(m_engine, *this, std::move(mailMerge), suppressBlankLines);
  const int n = job.StatusList.Count() - job.StatusList.GetSkippedCount();
  try {
    merge.start();
    if (combine)
      merge.combined(n);
    else
      merge.each(n);
  } catch (...) {
    m_engine.Progress().SetProgressMax(100);
    throw;
  }
  m_engine.Progress().SetProgressMax(100);
  merge.closeTemplate();
  m_engine.TraceExit(u"MergeDocuments");
}

LateBound TJobWord::OpenMergeDataSource() {
  TJobState& job = m_engine.Job();
  const std::u16string shortPath = WideExtractShortPathName(job.DataSourceFile);
  const DataSourceQuery source = WordDataSourceQuery(m_engine, shortPath);
  LateBound mailMerge = job.WordDocument->object(u"MailMerge");
  m_engine.Progress().BeginProgressStep(msg::kWordOpeningDataSource, 10, 500);
  mailMerge.call(u"OpenDataSource", {Variant(shortPath), Variant(0), Variant(false)},
                 {{u"AddToRecentFiles", Variant(false)},
                  {u"Connection", Variant(source.connection)},
                  {u"SQLStatement", Variant(source.query)}});
  m_engine.Progress().EndProgressStep(msg::kWordOpeningDataSource);
  m_engine.Progress().CheckCanceled();
  return mailMerge;
}

TStatusPath::Text TJobWord::MergedFileFolder() const {
  TJobState& job = m_engine.Job();
  if (job.Source == MergeSource::MergePreview) return GetMailMergeCachePath(m_engine.UserIDValue());
  if (m_engine.OutputTo() == docw::otFax) return GetMailMergeFaxTempFolder(m_engine.UserIDValue());
  return job.Folder;
}

TStatusPath TJobWord::NewMergedFileName(const TStatusPath::Text& folder) {
  return TStatusPath(folder, NewGUIDText() + u".doc");
}

void TJobWord::ProtectDocumentFromComments(const std::u16string& fileName) {
  TJobState& job = m_engine.Job();
  if (!job.Word || fileName.empty() || !WideFileExists(fileName)) return;
  try {
    const LateBound document =
        job.Word->object(u"Documents")
            .object(u"Open", {Variant(fileName), Variant(false), Variant(false), Variant(false),
                              Variant(u""), Variant(u""), Variant(false), Variant(u""),
                              Variant(u""), Variant(1)});
    document.call(u"Protect", {Variant(1)});
    document.call(u"Save");
  } catch (const ComError&) {
    // An unprotected preview is still a preview.
  }
}

bool TJobWord::IsKeptWordIdle() const {
  // Outlook's own editor is not part of this platform: no Word is kept for it.
  return false;
}

void TJobWord::CleanUpWord() {
  if (m_engine.WordCleanedUp() || (!m_engine.QuitWord() && !IsKeptWordIdle())) return;
  TJobState& job = m_engine.Job();
  m_engine.TraceEnter(u"CleanUpWord");
  m_engine.SetWordCleanedUp();
  if (job.Word) {
    try {
      m_engine.DebugMessage(u"Attempting to Quit Word");
      try {
        CloseActiveDocument();
      } catch (const ComError&) {
        // Quitting closes it all the same.
      }
      job.Word->call(u"Quit", {Variant(0)});
    } catch (const ComError& e) {
      m_engine.DebugMessage(u"Word cleanup error: " + e.description(), u"CleanUpWord");
    }
    job.WordDocument.reset();
    job.Word.reset();
  }
  m_engine.TraceExit(u"CleanUpWord");
}

}  // namespace qdx::engine
