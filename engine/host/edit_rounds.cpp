#include "engine/host/edit_rounds.h"

#include <memory>

#include "engine/data/bound_query.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "engine/template/job_word.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

using enginew::IAttachments;
using enginew::IEditInfo;
using enginew::IEditInfos;

constexpr int kErrEditAfter = 556;
constexpr int kErrEditBefore = 557;
constexpr int kErrEditInfo = 559;

constexpr char16_t kReadingDocumentProperties[] = u"Reading document properties...";

constexpr char16_t kCopyErrorsWithIssues[] =
    u"There were errors copying some or all of the resulting Mail Merge documents. Please see "
    u"the Mail Merge log file \"%s\" for more information.";
constexpr char16_t kCopyErrorsOnly[] =
    u"The Mail Merge was successful, but there were errors copying some or all of the "
    u"resulting documents. Please see the Mail Merge log file \"%s\" for more information.";

// The layout's name is a bound value.
constexpr char16_t kContactLayoutSQL[] =
    u"SELECT PLUGINID FROM PLUGIN WHERE (TYPE = 8) AND (UPPER(NAME) = UPPER(:NAME)) AND "
    u"(UPPER(FAMILY) = 'CONTACT')";
constexpr char16_t kLeadLayoutSQL[] =
    u"SELECT PLUGINID FROM PLUGIN WHERE (TYPE = 23) AND (UPPER(NAME) = UPPER(:NAME)) AND "
    u"(UPPER(FAMILY) = 'LEAD')";

// Word's options that belong to the user while he edits a document.
constexpr const char16_t* kSpellingOptions[] = {
    u"SavePropertiesPrompt",
    u"CheckSpellingAsYouType",
    u"CheckGrammarAsYouType",
    u"ShowReadabilityStatistics",
    u"SuggestSpellingCorrections",
    u"CheckGrammarWithSpelling",
    u"PromptUpdateStyle",
    u"WarnBeforeSavingPrintingSendingMarkup",
    u"ShowFormatError",
    u"FormatScanning",
};

bool IsSpellingOption(std::u16string_view name) {
  for (const char16_t* option : kSpellingOptions)
    if (name == option) return true;
  return false;
}

// A by-reference argument pointing at target, which the host may overwrite.
Variant ByReference(Variant& target) {
  Variant reference;
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &target;
  return reference;
}

std::u16string Text(IEditInfo& info, HRESULT (IEditInfo::*get)(BSTR*)) {
  Bstr value;
  throwIfFailed((info.*get)(value.put()));
  return value.str();
}

template <typename T>
T Value(IEditInfo& info, HRESULT (IEditInfo::*get)(T*)) {
  T value{};
  throwIfFailed((info.*get)(&value));
  return value;
}

ComPtr<IAttachments> AttachmentsOf(IEditInfo& info) {
  ComPtr<IAttachments> list;
  throwIfFailed(info.get_Attachments(list.put()));
  return list;
}

std::vector<AttachmentFields> ReadAttachments(IAttachments* list) {
  std::vector<AttachmentFields> fields;
  if (!list) return fields;
  LONG count = 0;
  throwIfFailed(list->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<enginew::IAttachment> item;
    throwIfFailed(list->get_Item(i, item.put()));
    if (item) fields.push_back(ReadAttachment(*item));
  }
  return fields;
}

// The merge document's attachment list, field by field.
std::vector<AttachmentFields> DocumentAttachments(docw::IQDXDocument& document) {
  ComPtr<docw::IAttachments> list;
  throwIfFailed(document.get_Attachments(list.put()));
  std::vector<AttachmentFields> fields;
  LONG count = 0;
  throwIfFailed(list->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<docw::IAttachment> item;
    throwIfFailed(list->get_Item(i, item.put()));
    AttachmentFields f;
    docw::AttachmentType type = docw::atRegularAttachment;
    throwIfFailed(item->get_AttachmentType(&type));
    f.AttachmentType = type;
    Bstr text;
    throwIfFailed(item->get_FileID(text.put()));
    f.FileID = text.str();
    throwIfFailed(item->get_FileName(text.put()));
    f.FileName = text.str();
    throwIfFailed(item->get_FullPath(text.put()));
    f.FullPath = text.str();
    throwIfFailed(item->get_PluginAttachID(text.put()));
    f.PluginAttachID = text.str();
    fields.push_back(std::move(f));
  }
  return fields;
}

void ReplaceDocumentAttachments(docw::IQDXDocument& document,
                                const std::vector<AttachmentFields>& fields) {
  ComPtr<docw::IAttachments> list;
  throwIfFailed(document.get_Attachments(list.put()));
  throwIfFailed(list->Clear());
  for (const AttachmentFields& f : fields)
    throwIfFailed(document.AddAttachment(static_cast<docw::AttachmentType>(f.AttachmentType),
                                         Bstr(f.FileID).get(), Bstr(f.FileName).get(),
                                         Bstr(f.FullPath).get(), Bstr(f.PluginAttachID).get()));
}

// The job's edit state, made by the first edit round.
TJobEditState& EditState(TJobContext& engine) {
  std::shared_ptr<TJobEditState>& state = engine.Job().Edits;
  if (!state) state = std::make_shared<TJobEditState>();
  return *state;
}

}  // namespace

// ---- the job's edit information ---------------------------------------------

TJobEditState::TJobEditState() : Owned(makeObject<TEditInfos>()) {}

void TEditRounds::PopulateEditInfos(TJobContext& engine) {
  engine.TraceEnter(u"PopulateEditInfos");
  TJobEditState& state = EditState(engine);
  state.Owned->Clear();
  engine.Job().EditInfos.reset();
  state.CurrentVariant.clear();
  state.CurrentInfo.reset();
  state.CurrentInfoVariant.clear();

  const LateBound& info = engine.Info();
  const int outputTo = engine.OutputTo();
  const std::vector<AttachmentFields> attachments =
      outputTo == docw::otEmail ? DocumentAttachments(*engine.Job().Document)
                                : std::vector<AttachmentFields>();
  std::u16string from, subject;
  if (outputTo == docw::otEmail) {
    from = info.get(u"EmailFrom").toString();
    subject = info.get(u"EmailSubject").toString();
  } else if (outputTo == docw::otFax) {
    subject = info.get(u"FaxSubject").toString();
  }
  const std::u16string mainTable = engine.JobData() ? engine.JobData()->MainTableName() : u"";
  const TEmailInfo& email = engine.EmailInfo();

  auto append = [&](EditInfoRecipient recipient) {
    ComPtr<TEditInfo> item = makeObject<TEditInfo>(std::move(recipient));
    ComPtr<IAttachments> list = AttachmentsOf(*item);
    for (const AttachmentFields& f : attachments) AddAttachment(*list, f);
    throwIfFailed(item->put_From(Bstr(from).get()));
    throwIfFailed(item->put_Subject(Bstr(subject).get()));
    throwIfFailed(item->put_MainTable(Bstr(mainTable).get()));
    throwIfFailed(item->put_ContactEmailCustomSQL(Bstr(email.ContactEmailCustomSQL).get()));
    throwIfFailed(
        item->put_ContactEmailType(static_cast<enginew::ContactEmail>(email.ContactEmailType)));
    throwIfFailed(item->put_Importance(static_cast<enginew::EmailImportance>(email.Importance)));
    throwIfFailed(item->put_ReplyToName(Bstr(email.ReplyToName).get()));
    throwIfFailed(item->put_ReplyToType(static_cast<enginew::ReplyTo>(email.ReplyToType)));
    throwIfFailed(item->put_RequestDeliveryReceipt(email.RequestDeliveryReceipt ? VARIANT_TRUE
                                                                                : VARIANT_FALSE));
    throwIfFailed(
        item->put_RequestReadReceipt(email.RequestReadReceipt ? VARIANT_TRUE : VARIANT_FALSE));
    throwIfFailed(item->put_Sensitivity(static_cast<enginew::EmailSensitivity>(email.Sensitivity)));
    throwIfFailed(item->put_Modified(VARIANT_FALSE));
    state.Owned->Append(ComPtr<IEditInfo>(item.get()));
  };

  if (!info.get(u"EditBefore").toBool() || state.EditBeforeAnswered) {
    const TMailMergeStatusList& list = engine.StatusList();
    for (int i = 0; i < list.Count(); ++i) {
      const TMailMergeStatus& status = list.Item(i);
      if (status.Status != stMerged || status.Skip) continue;
      append({status.Account, AnsiToWide(status.EntityID), status.MergedFileName, status.FirstName,
              status.LastName});
    }
  } else {
    append({u"", u"", engine.TemplateFileName(), u"", u""});
  }

  engine.Job().EditInfos = ComPtr<IEditInfos>(state.Owned.get());
  state.CurrentVariant = Variant(static_cast<IDispatch*>(engine.Job().EditInfos.get()));
  if (!state.Owned->Items().empty()) {
    state.CurrentInfo = state.Owned->Items().front();
    state.CurrentInfoVariant = Variant(static_cast<IDispatch*>(state.CurrentInfo.get()));
  }
  engine.TraceExit(u"PopulateEditInfos");
}

void TEditRounds::GetEditInfo(TJobContext& engine, const Variant& answer) {
  if (answer.vt != VT_DISPATCH)
    RaiseEngineError(msg::k559EditInfoParameterGetEditInfoWrongType, kErrEditInfo);
  ComPtr<IEditInfo> info;
  if (!answer.pdispVal || FAILED(answer.pdispVal->QueryInterface(IEditInfo::iid, info.putVoid())))
    RaiseEngineError(msg::k559QueryInterfaceFailedEditInfoParameterGetEditInfo, kErrEditInfo);
  EditState(engine).CurrentInfo = info;
}

void TEditRounds::GetEditInfos(TJobContext& engine, const Variant& answer) {
  if (answer.vt != VT_DISPATCH)
    RaiseEngineError(msg::k559EditInfosParameterGetEditInfosWrongType, kErrEditInfo);
  ComPtr<IEditInfos> infos;
  if (!answer.pdispVal || FAILED(answer.pdispVal->QueryInterface(IEditInfos::iid, infos.putVoid())))
    RaiseEngineError(msg::k559QueryInterfaceFailedEditInfosParameterGetEditInfos, kErrEditInfo);
  engine.Job().EditInfos = infos;
}

void TEditRounds::RestoreWordSpellingOptionsBeforeEdit(TJobContext& engine) {
  if (!engine.Job().Word) return;
  try {
    const LateBound options = engine.Job().Word->object(u"Options");
    for (const auto& [name, value] : engine.Job().SavedWordOptions)
      if (IsSpellingOption(name)) options.put(name, value);
  } catch (const ComError& e) {
    // The user edits with the job's options; the job goes on.
    engine.DebugMessage(e.description(), u"RestoreWordSpellingOptionsBeforeEdit");
  }
}

void TEditRounds::SetWordSpellingOptionsAfterEdit(TJobContext& engine) {
  if (!engine.Job().Word) return;
  try {
    const LateBound options = engine.Job().Word->object(u"Options");
    for (const char16_t* name : kSpellingOptions) options.put(name, Variant(false));
  } catch (const ComError& e) {
    engine.DebugMessage(e.description(), u"SetWordSpellingOptionsAfterEdit");
  }
}

// ---- the exchanges ------------------------------------------------------------------------

namespace {

// The frame around every edit event: progress hidden, the edit information built,
// the user's spelling options while he edits.
template <typename Fire>
EventAnswers InEditFrame(TJobContext& engine, Fire fire) {
  engine.Progress().HideProgress();
  TEditRounds::PopulateEditInfos(engine);
  TEditRounds::RestoreWordSpellingOptionsBeforeEdit(engine);
  try {
    EventAnswers answers = fire();
    TEditRounds::SetWordSpellingOptionsAfterEdit(engine);
    return answers;
  } catch (...) {
    TEditRounds::SetWordSpellingOptionsAfterEdit(engine);
    throw;
  }
}

// OnRequestEditDocument over the current edit item, the answer judged and taken
// back; the copy of the host's attachments, sender and subject into the list's
// first item is the same for every edit of one document.
void EditOneDocument(TJobContext& engine, enginew::EditType type, int code,
                     std::u16string_view genericMessage, std::u16string_view message,
                     std::u16string_view mainTable, enginew::MergeMode mode, TJobEditState& state) {
  const EventAnswers answers = InEditFrame(engine, [&] {
    return engine.Exchange(enginew::kOnRequestEditDocument,
                           {ByReference(state.CurrentInfoVariant), Variant(static_cast<int>(mode)),
                            Variant(static_cast<int>(type)), Variant(mainTable)},
                           event_values::EditDocument());
  });
  JudgeOutcome(answers, code, genericMessage, message, ErrorJoin::Format);
  if (type == enginew::etEditBefore) state.EditBeforeAnswered = true;
  TEditRounds::GetEditInfo(engine, state.CurrentInfoVariant);
  IEditInfo& edited = *state.CurrentInfo;
  const ComPtr<IEditInfos>& list = engine.Job().EditInfos;
  if (!list) return;
  LONG count = 0;
  throwIfFailed(list->get_Count(&count));
  if (count == 0) return;
  ComPtr<IEditInfo> first;
  throwIfFailed(list->get_Item(0, first.put()));
  if (!first || first.get() == &edited) return;
  throwIfFailed(first->put_Attachments(AttachmentsOf(edited).get()));
  throwIfFailed(first->put_From(Bstr(Text(edited, &IEditInfo::get_From)).get()));
  throwIfFailed(first->put_Subject(Bstr(Text(edited, &IEditInfo::get_Subject)).get()));
}

}  // namespace

void TEditRounds::EditBeforeMerge(TJobContext& engine) {
  const LateBound& info = engine.Info();
  if (!info.get(u"EditBefore").toBool() || engine.MergeSilentlyValue()) return;
  TJobEditState& state = EditState(engine);
  const std::u16string mainTable = engine.JobData() ? engine.JobData()->MainTableName() : u"";
  EditOneDocument(engine, enginew::etEditBefore, kErrEditBefore, msg::k557UnknownErrorEditBefore,
                  msg::k557ErrorEditBefore, mainTable, engine.Job().Mode, state);
  IEditInfo& edited = *state.CurrentInfo;
  const std::u16string subject = Text(edited, &IEditInfo::get_Subject);
  const int outputTo = engine.OutputTo();
  if (outputTo == docw::otEmail) {
    ReplaceDocumentAttachments(*engine.Job().Document,
                               ReadAttachments(AttachmentsOf(edited).get()));
    info.put(u"EmailFrom", Variant(Text(edited, &IEditInfo::get_From)));
    info.put(u"EmailSubject", Variant(subject));
    TEmailInfo& email = engine.EmailInfo();
    email.ContactEmailCustomSQL = Text(edited, &IEditInfo::get_ContactEmailCustomSQL);
    email.ContactEmailType = Value(edited, &IEditInfo::get_ContactEmailType);
    email.Importance = Value(edited, &IEditInfo::get_Importance);
    if (info.get(u"EmailClient").toInt32() == docw::emailOutlook) {
      email.ReplyToName = Text(edited, &IEditInfo::get_ReplyToName);
      email.ReplyToType = Value(edited, &IEditInfo::get_ReplyToType);
    }
    email.RequestDeliveryReceipt =
        Value(edited, &IEditInfo::get_RequestDeliveryReceipt) != VARIANT_FALSE;
    email.RequestReadReceipt = Value(edited, &IEditInfo::get_RequestReadReceipt) != VARIANT_FALSE;
    email.Sensitivity = Value(edited, &IEditInfo::get_Sensitivity);
  } else if (outputTo == docw::otFax) {
    info.put(u"FaxSubject", Variant(subject));
  }
  engine.Progress().CheckCanceled();
}

void TEditRounds::TemplateRunEditPass(TJobContext& engine) {
  const LateBound& info = engine.Info();
  const bool templateRun = engine.MergeSourceValue() == MergeSource::MergeFromPlugin;
  if (!templateRun && !(engine.IsSalesProcessRun() && info.get(u"EditAfter").toBool())) return;
  TJobEditState& state = EditState(engine);
  const enginew::MergeMode mode = engine.Job().Mode;
  const enginew::EmailSystem emailSystem = engine.EmailSystemValue();
  if (mode == enginew::mmFax || mode == enginew::mmLetter ||
      (mode == enginew::mmEmail && emailSystem == enginew::emailExchange)) {
    const std::u16string mainTable = engine.JobData() ? engine.JobData()->MainTableName() : u"";
    EditOneDocument(engine, enginew::etEditAfter, kErrEditAfter,
                    msg::k556UnknownErrorEditAfterPleaseSave, msg::k556ErrorEditAfter, mainTable,
                    mode, state);
    if (mode == enginew::mmFax)
      info.put(u"FaxSubject", Variant(Text(*state.CurrentInfo, &IEditInfo::get_Subject)));
  }
  engine.Progress().CheckCanceled();

  const int outputTo = engine.OutputTo();
  if (outputTo != docw::otEmail && outputTo != docw::otFax) return;
  // The first merged recipient: a skipped or failed entry has no document to read.
  const TMailMergeStatusList& list = engine.StatusList();
  int first = -1;
  for (int i = 0; i < list.Count() && first < 0; ++i)
    if (list.Item(i).Status == stMerged && !list.Item(i).Skip) first = i;
  if (first < 0 || !engine.HasWord()) return;
  engine.Progress().BeginProgressStep(kReadingDocumentProperties, 25, 500);
  engine.Job().WordDocument = std::make_unique<LateBound>(
      TJobWord(engine).OpenDocument(list.Item(first).MergedFileName, kMergedDocumentFormat));
  const MergedDocumentEmail read = ReadMergedDocumentEmailProperties(*engine.Job().WordDocument);
  if (!read.From.empty()) info.put(u"EmailFrom", Variant(read.From));
  if (!read.Subject.empty())
    info.put(outputTo == docw::otEmail ? u"EmailSubject" : u"FaxSubject", Variant(read.Subject));
  const bool plainTextOnly =
      emailSystem == enginew::emailExchange || emailSystem == enginew::emailQuendrel;
  info.put(u"EmailFormat",
           Variant(plainTextOnly ? static_cast<int>(docw::formatPlainText) : read.EmailFormat));
  engine.Progress().EndProgressStep(kReadingDocumentProperties);
}

void TEditRounds::DocumentRunEditPass(TJobContext& engine) {
  engine.Progress().CheckCanceled();
  const LateBound& info = engine.Info();
  const MergeSource source = engine.MergeSourceValue();
  if (!info.get(u"EditAfter").toBool() || engine.MergeSilentlyValue() ||
      engine.IsSalesProcessRun() ||
      (source != MergeSource::Merge && source != MergeSource::MergeFromFile))
    return;
  TJobEditState& state = EditState(engine);
  const enginew::MergeMode mode = engine.Job().Mode;
  const std::u16string mainTable = engine.JobData() ? engine.JobData()->MainTableName() : u"";
  const TMailMergeStatusList& list = engine.StatusList();
  if (list.Count() - list.GetSkippedCount() < 2) {
    EditOneDocument(engine, enginew::etEditAfter, kErrEditAfter, msg::k556UnknownErrorEditAfter,
                    msg::k556ErrorEditAfter, mainTable, mode, state);
    const Variant subject(Text(*state.CurrentInfo, &IEditInfo::get_Subject));
    if (mode == enginew::mmEmail)
      info.put(u"EmailSubject", subject);
    else if (mode == enginew::mmFax)
      info.put(u"FaxSubject", subject);
    return;
  }
  const EventAnswers answers = InEditFrame(engine, [&] {
    return engine.Exchange(enginew::kOnRequestEditAfter,
                           {ByReference(state.CurrentVariant), Variant(static_cast<int>(mode)),
                            Variant(engine.OutputTo()), Variant(mainTable)},
                           event_values::EditAfter());
  });
  JudgeOutcome(answers, kErrEditAfter, msg::k556UnknownErrorEditAfterPleaseSave,
               msg::k556ErrorEditAfter, ErrorJoin::Format);
  if (answers.Canceled()) engine.Progress().CancelMerge();
  GetEditInfos(engine, state.CurrentVariant);
}

// ---- end of job -----------------------------------------------------------------------------

void TEditRounds::ShowCopyErrors(TJobContext& engine) {
  if (!engine.Job().CopyError || engine.MergeSilentlyValue()) return;
  const bool issues = engine.StatusList().GetIssuesCount() > 0;
  const std::u16string text = WideFormat(
      TranslateWide(issues ? kCopyErrorsWithIssues : kCopyErrorsOnly), {engine.LogFileName()});
  MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(msg::kCancelCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

MergedDocumentEmail ReadMergedDocumentEmailProperties(const LateBound& document) {
  MergedDocumentEmail read;
  const LateBound properties = document.object(u"CustomDocumentProperties");
  const int count = properties.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    const LateBound property = properties.object(u"Item", {Variant(i)});
    const std::u16string name = property.get(u"Name").toString();
    auto is = [&](std::u16string_view wanted) { return WideCompareText(name, wanted) == 0; };
    if (is(u"QDXFrom")) {
      read.From = property.get(u"Value").toString();
    } else if (is(u"QDXTo")) {
      read.To = property.get(u"Value").toString();
    } else if (is(u"QDXSubject")) {
      read.Subject = property.get(u"Value").toString();
    } else if (is(u"QDXMailClient")) {
      switch (property.get(u"Value").toInt32()) {
        case 0:
          read.MailClient = enginew::emailOutlook;
          break;
        case 1:
          read.MailClient = enginew::emailExchange;
          break;
        case 2:
          read.MailClient = enginew::emailQuendrel;
          break;
        default:
          break;
      }
    } else if (is(u"QDXEmailFormat")) {
      const std::u16string format = property.get(u"Value").toString();
      if (WideCompareText(format, u"HTML") == 0)
        read.EmailFormat = docw::formatHTML;
      else if (WideCompareText(format, u"Plain Text") == 0)
        read.EmailFormat = docw::formatPlainText;
    }
  }
  return read;
}

std::u16string GetIssuesGroupLayoutID(TJobContext& engine, IJobData& data) {
  const bool contact = WideCompareText(engine.Info().get(u"BaseTable").toString(), u"CONTACT") == 0;
  auto lookup = [&](std::u16string_view name) {
    const auto row = data.ReadFirstRow(
        engine, {contact ? kContactLayoutSQL : kLeadLayoutSQL, {{u"NAME", Variant(name)}}});
    return row && !row->empty() ? WideTrim(row->front()) : std::u16string();
  };
  std::u16string id = lookup(contact ? u"ALL CONTACTS" : u"ALL LEADS");
  if (id.empty()) id = lookup(TranslateWide(contact ? u"All Contacts" : u"All Leads"));
  return id;
}

}  // namespace qdx::engine
