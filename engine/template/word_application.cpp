// The engine's side of Word: the job's Word application, its options saved, set
// for the job and put back, the template from the CRM database opened as the main
// document, Word's mail merge over the job's data source (one document per
// recipient or combined documents) and the protection of a preview. Every call goes
// through Word's automation surface by name. One apartment thread.
#include <array>
#include <filesystem>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/mail_merge_engine.h"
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

}  // namespace

void TMailMergeEngine::CreateWord() {
  CLSID clsid{};
  throwIfFailed(CLSIDFromProgID(u"Word.Application", &clsid));
  ComPtr<IDispatch> word;
  throwIfFailed(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, word.putVoid()));
  m_job->Word = std::make_unique<LateBound>(word);
}

void TMailMergeEngine::SaveWordApplicationOptions() {
  if (!m_job->Word) return;
  m_job->SavedWordOptions.clear();
  try {
    const LateBound options = m_job->Word->object(u"Options");
    for (const JobOption& option : JobOptions()) {
      const Variant value =
          option.application ? m_job->Word->get(option.name) : options.get(option.name);
      m_job->SavedWordOptions.emplace_back(option.name, value);
    }
    m_job->SavedWordOptions.emplace_back(kAutomationSecurity,
                                         m_job->Word->get(kAutomationSecurity));
  } catch (const ComError& e) {
    // Options not read keep their earlier values; the job goes on.
    DebugMessage(e.description(), u"SaveWordApplicationOptions");
  }
}

void TMailMergeEngine::SetWordApplicationOptions() {
  if (!m_job->Word) return;
  const LateBound options = m_job->Word->object(u"Options");
  for (const JobOption& option : JobOptions()) {
    if (option.application)
      m_job->Word->put(option.name, option.jobValue);
    else
      options.put(option.name, option.jobValue);
  }
  if (ReadRegistryBool(u"SecurityForceDisable", false))
    m_job->Word->put(kAutomationSecurity, Variant(kForceDisable));
}

void TMailMergeEngine::RestoreWordApplicationOptions() {
  if (!m_job->Word) return;
  try {
    const LateBound options = m_job->Word->object(u"Options");
    for (const auto& [name, value] : m_job->SavedWordOptions) {
      // The security setting goes back to what it was, not to "low".
      const bool application = name == u"DisplayAlerts" || name == kAutomationSecurity;
      if (application)
        m_job->Word->put(name, value);
      else
        options.put(name, value);
    }
  } catch (const ComError& e) {
    DebugMessage(e.description(), u"RestoreWordApplicationOptions");
  }
}

void TMailMergeEngine::GetTemplateFromDatabase(const std::u16string& pluginID) {
  m_job->TemplateFile = m_job->Folder + m_job->ID + u".dot";
  const std::optional<TemplateRow> row =
      m_jobData->ReadTemplate(*this, pluginID, m_job->TemplateFile);
  if (!row) RaiseEngineError(msg::k532RequestedMicrosoftWordTemplateEither, 532);
  if (row->dataNull) RaiseEngineError(msg::k533DATAPluginIDNull, {pluginID}, 533);
  m_job->TemplateName = row->name;
  const LateBound& info = Info();
  if (info.get(u"TemplatePluginID").toString().empty())
    info.put(u"TemplatePluginID", Variant(pluginID));
  if (info.get(u"TemplatePluginName").toString().empty())
    info.put(u"TemplatePluginName", Variant(m_job->TemplateName));
  m_job->TemplateFamily = row->family.empty() ? std::u16string(msg::kUndefinedFamily) : row->family;
  if (row->type != kTemplatePluginType) RaiseEngineError(msg::k564PluginTypeInvalidOnlyType, 564);
}

void TMailMergeEngine::OpenTemplate() {
  if (!m_job->Word) return;
  try {
    m_job->WordDocument = std::make_unique<LateBound>(
        m_job->Word->object(u"Documents")
            .object(u"Open", {Variant(m_job->TemplateFile), Variant(false), Variant(false),
                              Variant(false), Variant(u""), Variant(u""), Variant(false),
                              Variant(u""), Variant(u""), Variant(2)}));
  } catch (const ComError& e) {
    m_job->Log.LogException(std::current_exception());
    std::u16string reason = e.description();
    if (reason.empty() || reason.back() != u'.') reason += u'.';
    RaiseEngineError(msg::k552ErrorTryingOpenMicrosoftWord, {m_job->TemplateFile, reason}, 552);
  }
  try {
    m_job->Word->object(u"Options").put(u"PrintBackground", Variant(false));
  } catch (const ComError&) {
    // Printing in the foreground is only a preference.
  }
}

LateBound TMailMergeEngine::OpenDocument(const std::u16string& fileName, int format) {
  const LateBound document(
      m_job->Word->object(u"Documents")
          .object(u"Open",
                  {Variant(fileName), Variant(false), Variant(false), Variant(false), Variant(u""),
                   Variant(u""), Variant(false), Variant(u""), Variant(u""), Variant(format)}));
  try {
    m_job->Word->object(u"Options").put(u"PrintBackground", Variant(false));
  } catch (const ComError&) {
    // Printing in the foreground is only a preference.
  }
  return document;
}

void TMailMergeEngine::CloseActiveDocument() {
  if (!m_job->Word) return;
  const LateBound documents = m_job->Word->object(u"Documents");
  if (documents.get(u"Count").toInt32() <= 0) return;
  m_job->Word->object(u"ActiveDocument").call(u"Close", {Variant(false)});
}

void TMailMergeEngine::MergeDocuments() {
  TraceEnter(u"MergeDocuments");
  const LateBound& info = Info();
  const std::u16string shortPath = WideExtractShortPathName(m_job->DataSourceFile);
  std::u16string provider = ReadRegistryString(u"Provider");
  if (provider.empty()) provider = u"Microsoft.Jet.OLEDB.4.0";
  std::u16string connection =
      u"Provider=" + provider + u";User ID=Admin;Data Source=" + shortPath + u";Mode=Read;";
  std::u16string query = u"SELECT * FROM [QDXMAILMERGE] WHERE ([SKIP] = 'F') ORDER BY [POSITION]";
  const std::u16string connectionOverride = ReadRegistryString(u"DataSourceConnection");
  if (!connectionOverride.empty()) {
    connection = SubstituteOnePath(connectionOverride, shortPath);
    // The connection text is not traced: it may name a password.
    m_job->Log.LogMessage(msg::kOverriddenConnectionLog + std::u16string(u"(set)"));
  }
  const std::u16string queryOverride = ReadRegistryString(u"DataSourceSQLStatement");
  if (!queryOverride.empty()) {
    query = queryOverride;
    DebugMessage(msg::kOverriddenSQLDebug + query);
    m_job->Log.LogMessage(msg::kOverriddenSQLLog + query);
  }

  const LateBound mailMerge = m_job->WordDocument->object(u"MailMerge");
  BeginProgressStep(msg::kWordOpeningDataSource, 10, 500);
  mailMerge.call(u"OpenDataSource", {Variant(shortPath), Variant(0), Variant(false)},
                 {{u"AddToRecentFiles", Variant(false)},
                  {u"Connection", Variant(connection)},
                  {u"SQLStatement", Variant(query)}});
  EndProgressStep(msg::kWordOpeningDataSource);
  CheckCanceled();

  const bool suppressBlankLines = ReadRegistryBool(u"SuppressBlankLines", true);
  m_job->ContactsPerDocument = std::max(1, ReadRegistryInteger(u"ContactsPerDocument", 100));
  const bool combineToFile = ReadRegistryBool(u"CombineOutputToFile", false);
  m_job->CombinedOutput = false;
  const int outputTo = OutputTo();
  const bool combine =
      !info.get(u"DoAttachments").toBool() && !info.get(u"EditAfter").toBool() &&
      (outputTo == docw::otPrinter || (outputTo == docw::otFile && combineToFile)) &&
      m_job->ContactsPerDocument != 1;
  const LateBound dataSource = mailMerge.object(u"DataSource");
  const int n = m_job->StatusList.Count() - m_job->StatusList.GetSkippedCount();
  const std::u16string templateName = m_job->WordDocument->get(u"FullName").toString();

  // special: the first record, the last and the status index the special fields
  // start from (see TSpecialFields::ProcessSpecialFields).
  auto mergeRange = [&](int first, int last, std::array<int, 3> special) {
    mailMerge.put(u"SuppressBlankLines", Variant(suppressBlankLines));
    mailMerge.put(u"Destination", Variant(0));
    dataSource.put(u"FirstRecord", Variant(first));
    dataSource.put(u"LastRecord", Variant(last));
    mailMerge.call(u"Execute", {Variant(true)});
    SpecialFields().ProcessSpecialFields(special[0], special[1], special[2]);
    const std::u16string file = NewMergedFileName();
    m_job->Word->object(u"ActiveDocument")
        .call(u"SaveAs", {Variant(file), Variant(0)}, {{u"AddToRecentFiles", Variant(false)}});
    CloseActiveDocument();
    m_job->Word->object(u"Documents").object(u"Item", {Variant(templateName)}).call(u"Activate");
    return file;
  };

  try {
    dataSource.put(u"ActiveRecord", Variant(1));
    if (combine) {
      const int count = (n + m_job->ContactsPerDocument - 1) / m_job->ContactsPerDocument;
      m_job->CombinedOutput = true;
      SetProgressMax(count);
      int first = 1;
      int last = count == 1 ? n : m_job->ContactsPerDocument;
      int entry = 0;
      for (int k = 1; k <= count; ++k) {
        CheckCanceled();
        HandleProgress(WideFormat(msg::kMergingCombinedDocument, {k, count}), k, 500,
                       BeforeStep::KeepLongProgress, AfterStep::NoLongProgress);
        const std::u16string file = mergeRange(first, last, {first, last, entry - 1});
        m_job->CombinedFiles.push_back(file);
        for (int left = last - first + 1; left > 0 && entry < m_job->StatusList.Count(); ++entry) {
          TMailMergeStatus& status = m_job->StatusList.Item(entry);
          if (status.Skip) continue;
          status.MergedFileName = file;
          status.Status = stMerged;
          --left;
        }
        first = last + 1;
        last = std::min(last + m_job->ContactsPerDocument, n);
      }
    } else {
      SetProgressMax(n);
      int record = 1;
      for (int i = 0; i < m_job->StatusList.Count(); ++i) {
        TMailMergeStatus& status = m_job->StatusList.Item(i);
        if (status.Skip) continue;
        CheckCanceled();
        HandleProgress(WideFormat(msg::kMergingDocument, {record, n}), record, 500,
                       BeforeStep::KeepLongProgress, AfterStep::NoLongProgress);
        status.MergedFileName = mergeRange(record, record, {0, 0, i});
        status.Status = stMerged;
        ++record;
      }
    }
  } catch (...) {
    SetProgressMax(100);
    throw;
  }
  SetProgressMax(100);
  m_job->Word->object(u"Documents")
      .object(u"Item", {Variant(templateName)})
      .call(u"Close", {Variant(false)});
  TraceExit(u"MergeDocuments");
}

std::u16string TMailMergeEngine::NewMergedFileName() const {
  std::u16string folder = m_job->Folder;
  if (m_job->Source == MergeSource::MergePreview)
    folder = GetMailMergeCachePath(m_userID);
  else if (OutputTo() == docw::otFax)
    folder = GetMailMergeFaxTempFolder(m_userID);
  return folder + NewGUIDText() + u".doc";
}

void TMailMergeEngine::ProtectDocumentFromComments(const std::u16string& fileName) {
  if (!m_job->Word || fileName.empty() || !WideFileExists(fileName)) return;
  try {
    const LateBound document =
        m_job->Word->object(u"Documents")
            .object(u"Open", {Variant(fileName), Variant(false), Variant(false), Variant(false),
                              Variant(u""), Variant(u""), Variant(false), Variant(u""),
                              Variant(u""), Variant(1)});
    document.call(u"Protect", {Variant(1)});
    document.call(u"Save");
  } catch (const ComError&) {
    // An unprotected preview is still a preview.
  }
}

}  // namespace qdx::engine
