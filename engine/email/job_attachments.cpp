#include "engine/email/job_attachments.h"

#include <system_error>

#include "engine/data/data_access.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "engine/queued_attachments.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "shared/data_binder.h"
#include "shared/downloaded_attachments.h"
#include "shared/mail_merge_const.h"
#include "shared/path_mgr.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer_util.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr char16_t kLibraryRowsSQL[] =
    u"SELECT A1.FILEID AS FILEID, A2.FILENAME AS FILENAME, A3.FULLPATH AS PATH\r\n"
    u"FROM PLUGINATTACHMENT A1\r\n"
    u"INNER JOIN LIBRARYDOCS A2 ON A1.FILEID = A2.FILEID\r\n"
    u"INNER JOIN LIBRARYDIRS A3 ON A2.DIRID = A3.DIRID\r\n"
    u"WHERE (A1.PLUGINID = :PLUGINID) AND (A1.TYPE = 1)";
constexpr char16_t kRegularRowsSQL[] =
    u"SELECT PLUGINATTACHID, FILENAME\r\n"
    u"FROM PLUGINATTACHMENT\r\n"
    u"WHERE (PLUGINID = :PLUGINID) AND (TYPE = 0)";
constexpr char16_t kRegularDataSQL[] =
    u"SELECT PLUGINATTACHID, DATA, FILENAME FROM PLUGINATTACHMENT WHERE PLUGINATTACHID ";

WideString Text(ado::Recordset& rows, const char16_t* column) {
  const Variant value = rows.field(column).Value();
  return value.vt == VT_NULL || value.vt == VT_EMPTY ? WideString() : value.toString();
}

// A collection read by name: Count and Item(index) from 0.
int CountOf(const LateBound& collection) {
  return collection.get(u"Count").toInt32();
}
LateBound ItemOf(const LateBound& collection, int index) {
  return LateBound(collection.get(u"Item", {Variant(index)}));
}
// A property holding an object, or none when it holds nothing.
std::optional<LateBound> ObjectOf(const LateBound& owner, const char16_t* name) {
  const Variant value = owner.get(name);
  if (value.vt != VT_DISPATCH || !value.pdispVal) return std::nullopt;
  return LateBound(value);
}

// Calls visit for every attachment of every edit info of the collection, in order.
template <typename Visit>
void ForEachEditInfoAttachment(const ComPtr<IDispatch>& editInfos, Visit visit) {
  if (!editInfos) return;
  const LateBound infos(editInfos);
  const int count = CountOf(infos);
  for (int i = 0; i < count; ++i) {
    const std::optional<LateBound> attachments = ObjectOf(ItemOf(infos, i), u"Attachments");
    if (!attachments) continue;
    const int attachmentCount = CountOf(*attachments);
    for (int k = 0; k < attachmentCount; ++k) visit(ItemOf(*attachments, k));
  }
}

// A file name stored with a template attachment names a file of the attachment
// folder: nothing that leads to another folder.
bool IsPlainFileName(WideStringView name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"/\\") == WideStringView::npos &&
         name.find(u'\0') == WideStringView::npos;
}

WideString WithPeriod(WideString text) {
  if (text.empty() || text.back() != u'.') text += u'.';
  return text;
}

[[noreturn]] void RaiseOutsideFolder(const WideString& file) {
  RaiseEngineError(msg::k537LibraryFileOutsideFolder, {file}, 537);
}

}  // namespace

TJobAttachments::TJobAttachments(TJobAttachmentsInput input)
    : m_in(std::move(input)),
      m_document(m_in.Document),
      m_info(m_document.get(u"MailMergeInformation")) {}

int TJobAttachments::OutputTo() const {
  return Info().get(u"OutputTo").toInt32();
}

void TJobAttachments::GetAttachmentsFromPlugin() {
  TJobContext& engine = *m_in.Engine;
  engine.TraceEnter(u"GetAttachmentsFromPlugin");
  // A document of the caller's own keeps the list it was given when it says so.
  if (OutputTo() != docw::otEmail ||
      (!m_in.FromPlugin && Info().get(u"OverrideAttachments").toBool())) {
    engine.TraceExit(u"GetAttachmentsFromPlugin");
    return;
  }
  m_document.object(u"Attachments").call(u"Clear");
  const std::vector<TBoundValue> plugin{
      {u"PLUGINID", Variant(Info().get(u"TemplatePluginID").toString())}};
  TEngineDataAccess& data = m_in.Data();
  try {
    TDataIslands& islands =
        data.GetDataEx({{kLibraryRowsSQL, plugin}, {kRegularRowsSQL, plugin}}, false, 0);
    if (islands.count() == 0)
      RaiseEngineError(msg::k538DataIslandsNilGetAttachmentsFromPlugin, 538);
    if (islands.count() != 2)
      RaiseEngineError(msg::k539DataIslandsCountGetAttachmentsFromPluginIncorrect, 539);
    for (int i = 0; i < 2; ++i)
      if (!islands.GetItem(i).Query)
        RaiseEngineError(msg::k538QueryObjectNilGetAttachmentsFromPlugin, 538);
    auto addRows = [&](int island, auto add) {
      const ado::RecordsetPtr& rows = islands.GetItem(island).Query->Recordset();
      bool any = false;
      for (; rows && !rows->atEOF(); rows->MoveNext()) {
        add(*rows);
        any = true;
      }
      if (any) m_document.call(u"Commit");
    };
    addRows(0, [&](ado::Recordset& row) {
      m_document.call(
          u"AddAttachment",
          {Variant(static_cast<int>(atLibraryAttachment)), Variant(Text(row, u"FILEID")),
           Variant(Text(row, u"FILENAME")), Variant(Text(row, u"PATH")), Variant(u"")});
    });
    addRows(1, [&](ado::Recordset& row) {
      m_document.call(u"AddAttachment", {Variant(static_cast<int>(atRegularAttachment)),
                                         Variant(u""), Variant(Text(row, u"FILENAME")),
                                         Variant(u""), Variant(Text(row, u"PLUGINATTACHID"))});
    });
  } catch (...) {
    data.FreeQueries();
    throw;
  }
  data.FreeQueries();
  if (m_in.PluginAttachments) {
    const LateBound attachments(m_in.PluginAttachments);
    const int count = CountOf(attachments);
    for (int i = 0; i < count; ++i) {
      const LateBound item = ItemOf(attachments, i);
      if (item.get(u"AttachmentType").toInt32() != atTempAttachment)
        RaiseEngineError(msg::k550AttachmentAddedMergeFromPluginExWrongType, 550);
      m_document.call(u"AddAttachment",
                      {Variant(static_cast<int>(atTempAttachment)), item.get(u"FileID"),
                       item.get(u"FileName"), item.get(u"FullPath"), Variant(u"")});
    }
  }
  engine.TraceExit(u"GetAttachmentsFromPlugin");
}

void TJobAttachments::DownloadAttachments() {
  m_in.Engine->TraceEnter(u"DownloadAttachments");
  QueueAttachments();
  CheckLibraryPath();
  DownloadRegularAttachments();
  DownloadSalesLibraryFiles();
  UpdateEditInfosAttachments();
  m_in.Engine->TraceExit(u"DownloadAttachments");
}

void TJobAttachments::QueueAttachments() {
  TJobContext& engine = *m_in.Engine;
  TQueuedAttachments& queued = *m_in.Queued;
  engine.TraceEnter(u"QueueAttachments");
  auto queue = [&](const LateBound& attachment) -> TQueuedAttachment& {
    TQueuedAttachment& item = queued.Add();
    item.FileID = attachment.get(u"FileID").toString();
    item.FileName = attachment.get(u"FileName").toString();
    item.FullPath = attachment.get(u"FullPath").toString();
    item.PluginAttachID = attachment.get(u"PluginAttachID").toString();
    item.Type_ = attachment.get(u"AttachmentType").toInt32();
    return item;
  };
  if (Info().get(u"EditAfter").toBool()) {
    // An attachment several recipients share is fetched once.
    ForEachEditInfoAttachment(m_in.EditInfos, [&](const LateBound& attachment) {
      if (!queued.Find(
              attachment.get(u"FileID").toString(), attachment.get(u"PluginAttachID").toString(),
              attachment.get(u"AttachmentType").toInt32(), attachment.get(u"FileName").toString()))
        queue(attachment);
    });
  } else {
    const LateBound attachments = m_document.object(u"Attachments");
    const int count = CountOf(attachments);
    for (int i = 0; i < count; ++i) {
      const LateBound attachment = ItemOf(attachments, i);
      TQueuedAttachment& item = queue(attachment);
      if (m_in.PluginAttachments) item.Description = item.FullPath;
    }
  }
  engine.TraceExit(u"QueueAttachments");
}

void TJobAttachments::CheckLibraryPath() {
  if (m_in.Http) return;
  TJobContext& engine = *m_in.Engine;
  engine.TraceEnter(u"CheckLibraryPath");
  if (m_in.Queued->HasLibraryAttachments()) {
    // The folder as this computer reaches it: a network folder is a mount here.
    const WideString folder =
        WideIncludeTrailingPathDelimiter(WideExpandFileName(m_in.LibraryPath));
    if (m_in.LibraryPath.empty() || !WideDirectoryExists(folder))
      RaiseEngineError(msg::k519LibraryPathCouldFound, {folder}, 519);
  }
  engine.TraceExit(u"CheckLibraryPath");
}

void TJobAttachments::DownloadRegularAttachments() {
  if (OutputTo() != docw::otEmail) return;
  TJobContext& engine = *m_in.Engine;
  TDownloadedAttachments& downloaded = engine.DownloadedAttachments();
  engine.TraceEnter(u"DownloadRegularAttachments");
  // One marker per id: ":ID0" alone, or ":ID0,:ID1,..." in a list.
  TBoundQuery request{kRegularDataSQL, {}};
  WideString markers;
  for (int i = 0; i < m_in.Queued->Count(); ++i) {
    const TQueuedAttachment& item = m_in.Queued->GetItem(i);
    if (item.Type_ == atRegularAttachment) {
      const WideString name = u"ID" + utf8ToUtf16(std::to_string(request.Values.size()));
      markers += (request.Values.empty() ? u":" : u",:") + name;
      request.Values.push_back({name, Variant(item.PluginAttachID)});
    } else if (item.Type_ == atTempAttachment) {
      TDownloadedAttachment& entry = downloaded.Add();
      entry.Description = item.Description;
      entry.FullyQualifiedPathAndFileName = item.FileName;
      entry.Type_ = atTempAttachment;
    }
  }
  const size_t idCount = request.Values.size();
  if (idCount == 0) {
    engine.TraceExit(u"DownloadRegularAttachments");
    return;
  }
  request.SQL += idCount == 1 ? u"= " + markers : u"IN (" + markers + u")";
  const std::unique_ptr<TADOQuery> query = m_in.Data().GetData(request.SQL, false, request.Values);
  if (!query) RaiseEngineError(msg::k538PLUGINATTACHMENTTableQueryObjectNil, 538);
  const ado::RecordsetPtr& rows = query->Recordset();
  if (!rows || rows->atEOF())
    RaiseEngineError(msg::k534PLUGINATTACHMENTTableQueryEmptyDownloadRegularAttachments, 534);
  const WideString temp = WideIncludeTrailingPathDelimiter(GetMailMergeTempPath(m_in.UserID));
  WideForceDirectories(temp);
  // The job saves into a folder of its own there, as another job of the same user may be
  // saving a file of the same name at the same time; each file keeps its name, which is
  // the name its message shows. The folder is removed with the job's temporary files,
  // after them, however the loop ends.
  const WideString folder =
      WideIncludeTrailingPathDelimiter(wideFromPath(createTempFolder(pathFromWide(temp), "Job ")));
  engine.Progress().BeginProgressStep(msg::kProcessingAttachments, 25, 500);
  try {
    int unnamed = 0;
    for (; !rows->atEOF(); rows->MoveNext()) {
      const WideString id = Text(*rows, u"PLUGINATTACHID");
      if (id.empty())
        RaiseEngineError(msg::k550PLUGINATTACHIDMissingRecordDownloadRegularAttachments, 550);
      WideString name = Text(*rows, u"FILENAME");
      if (name.empty()) name = WideFormat(msg::kUnknownFile, {++unnamed});
      const ado::Field& data = rows->field(u"DATA");
      const Variant value = data.Value();
      if (value.vt == VT_NULL || value.vt == VT_EMPTY)
        RaiseEngineError(msg::k550DATATemplateAttachmentNullDownloadRegularAttachments, {id}, 550);
      // The name comes from the database: it may not lead out of the folder, nor
      // through a link placed in it.
      if (!IsPlainFileName(name) || !PathLiesInside(folder, folder + name))
        RaiseEngineError(msg::k550TemplateAttachmentFileName, {name, id}, 550);
      // Two rows of one name each keep their own bytes under the name their
      // message shows: the later one goes into a folder of its own.
      WideString into = folder;
      if (WideFileExists(folder + name))
        into = WideIncludeTrailingPathDelimiter(
            wideFromPath(createTempFolder(pathFromWide(folder), "Attachment ")));
      const WideString file = into + name;
      engine.AddTempFile(file);
      // Removed after its file, before the job's folder.
      if (into != folder) engine.AddTempFile(into);
      SaveBlobFieldToFile(data, file, Durability::Unsynced);
      TDownloadedAttachment& entry = downloaded.Add();
      entry.FullyQualifiedPathAndFileName = file;
      entry.PluginAttachID = id;
      entry.Type_ = atRegularAttachment;
    }
  } catch (...) {
    engine.AddTempFile(folder);
    throw;
  }
  engine.AddTempFile(folder);
  engine.Progress().EndProgressStep(msg::kProcessingAttachments);
  engine.TraceExit(u"DownloadRegularAttachments");
}

void TJobAttachments::DownloadSalesLibraryFiles() {
  TJobContext& engine = *m_in.Engine;
  engine.TraceEnter(u"DownloadSalesLibraryFiles");
  if (OutputTo() != docw::otEmail) {
    engine.TraceExit(u"DownloadSalesLibraryFiles");
    return;
  }
  TEngineDataAccess& data = m_in.Data();
  TSalesLibraryFilesPayload& payload = data.SalesLibraryFiles();
  payload.LibraryPath = m_in.LibraryPath;
  payload.TransferType = ttMailMergeEngine;
  payload.SalesLibraryFiles.clear();
  // Where a current copy of a library file may already lie on this computer: the
  // user's library copies (HTTP), or the library folder itself when it is a share
  // this computer serves (native).
  WideString localRoot;
  if (m_in.Http) {
    payload.WebClientLibraryPath = GetWebClientLibraryFolder(m_in.UserID);
    localRoot = WideIncludeTrailingPathDelimiter(payload.WebClientLibraryPath);
  } else if (IsLocalComputerName(WideToAnsi(GetUNCServerName(ExpandUNCFolder(m_in.LibraryPath))))) {
    localRoot = WideIncludeTrailingPathDelimiter(WideExpandFileName(m_in.LibraryPath));
  }
  bool any = false;
  for (int i = 0; i < m_in.Queued->Count(); ++i) {
    const TQueuedAttachment& item = m_in.Queued->GetItem(i);
    if (item.Type_ != atLibraryAttachment) continue;
    if (item.FileID.empty()) RaiseEngineError(msg::k537OmbrexCRMLibraryFileFileID, 537);
    if (item.FileName.empty()) RaiseEngineError(msg::k537OmbrexCRMLibraryFileFileName, 537);
    TSalesLibraryFile& file = payload.SalesLibraryFiles.Add();
    file.FileID = WideToAnsi(item.FileID);
    file.FileName = item.FileName;
    any = true;
    if (localRoot.empty()) continue;
    const WideString candidate = LibraryFilePath(localRoot, item.FullPath, item.FileName);
    if (PathLiesInside(localRoot, candidate) && WideFileExists(candidate)) {
      file.FullyQualifiedLocalPath = candidate;
      file.LocalModifiedDate = GetFileDateTime(candidate);
    }
  }
  if (!any) {
    engine.TraceExit(u"DownloadSalesLibraryFiles");
    return;
  }
  data.TransferSalesLibraryFiles();

  engine.Progress().BeginProgressStep(msg::kProcessingLibraryFiles, 10, 500);
  const bool remote = Info().get(u"Remote").toBool();
  // What the transfer answers names files; each is taken only inside its folder.
  const WideString libraryRoot =
      WideIncludeTrailingPathDelimiter(WideExpandFileName(m_in.LibraryPath));
  const WideString saveRoot =
      m_in.Http ? WideIncludeTrailingPathDelimiter(payload.WebClientLibraryPath)
                : WideIncludeTrailingPathDelimiter(GetMailMergeTempPath(m_in.UserID)) + u"Library/";
  TDownloadedAttachments& downloaded = engine.DownloadedAttachments();
  auto addEntry = [&](const TSalesLibraryFile& file, const WideString& path) {
    TDownloadedAttachment& entry = downloaded.Add();
    entry.FileID = AnsiToWide(file.FileID);
    entry.FullyQualifiedPathAndFileName = path;
    entry.Type_ = atLibraryAttachment;
  };
  for (int i = 0; i < payload.SalesLibraryFiles.count(); ++i) {
    TSalesLibraryFile& file = payload.SalesLibraryFiles.GetItem(i);
    if (remote) {
      const WideString status = WideUpperCase(WideTrim(file.Status));
      if (status == u"A")
        RaiseEngineError(msg::k537SalesLibraryFileAvailableBut, {file.FileName}, 537);
      if (status == u"O")
        RaiseEngineError(msg::k537SalesLibraryFileOrderedBut, {file.FileName}, 537);
    }
    if (file.LocalPath && file.UseLocalFile) {
      if (!PathLiesInside(libraryRoot, file.FullyQualifiedServerPath))
        RaiseOutsideFolder(file.FullyQualifiedServerPath);
      addEntry(file, file.FullyQualifiedServerPath);
    } else if (file.LocalPath) {
      if (!file.Found) RaiseEngineError(msg::k537OmbrexCRMLibraryFileFound, {file.FileName}, 537);
      if (!file.DownloadError.empty())
        RaiseEngineError(msg::k537ErrorOccurredProcessingOmbrexCRM2,
                         {WithPeriod(file.DownloadError)}, 537);
    } else if (file.Downloaded) {
      SaveLibraryFile(file, saveRoot);
    } else if (file.UseLocalFile) {
      if (file.FullyQualifiedLocalPath.empty())
        RaiseEngineError(msg::k537FullyQualifiedLocalPathOmbrexCRMLibraryFile, 537);
      if (localRoot.empty() || !PathLiesInside(localRoot, file.FullyQualifiedLocalPath))
        RaiseOutsideFolder(file.FullyQualifiedLocalPath);
      addEntry(file, file.FullyQualifiedLocalPath);
    } else if (file.DownloadError.empty()) {
      RaiseEngineError(msg::k537UnexpectedErrorOccurredProcessingOmbrex, 537);
    } else {
      RaiseEngineError(msg::k537ErrorOccurredProcessingOmbrexCRM, {WithPeriod(file.DownloadError)},
                       537);
    }
  }
  engine.Progress().EndProgressStep(msg::kProcessingLibraryFiles);
  engine.TraceExit(u"DownloadSalesLibraryFiles");
}

void TJobAttachments::SaveLibraryFile(TSalesLibraryFile& file, const WideString& root) {
  struct ReleaseData {
    TSalesLibraryFile& file;
    ~ReleaseData() { file.Data = {}; }
  } release{file};
  const WideString path = LibraryFilePath(root, file.Path, file.FileName);
  if (!PathLiesInside(root, path)) RaiseOutsideFolder(path);
  const WideString folder = WideExtractFilePath(path);
  if (!WideForceDirectories(folder)) RaiseEngineError(msg::k537CrateDirectory, {folder}, 537);
  file.FullyQualifiedLocalPath = path;
  try {
    writeFileAtomically(pathFromWide(path), file.Data, FileAccess::OwnerOnly);
  } catch (const std::system_error& e) {
    RaiseEngineError(msg::k537Save, {path, WithPeriod(utf8ToUtf16(e.code().message()))}, 537);
  } catch (const std::exception& e) {
    RaiseEngineError(msg::k537Save, {path, WithPeriod(utf8ToUtf16(e.what()))}, 537);
  }
  // The copy carries the library's time, so that a later job finds it current; a
  // copy without it is only fetched again.
  SetFileDateTime(path, file.ServerModifiedDate);
  if (!m_in.Http) m_in.Engine->AddTempFile(path);
  TDownloadedAttachment& entry = m_in.Engine->DownloadedAttachments().Add();
  entry.FileID = AnsiToWide(file.FileID);
  entry.FullyQualifiedPathAndFileName = path;
  entry.Type_ = atLibraryAttachment;
}

void TJobAttachments::UpdateEditInfosAttachments() {
  if (!Info().get(u"EditAfter").toBool()) return;
  TJobContext& engine = *m_in.Engine;
  engine.TraceEnter(u"UpdateEditInfosAttachments");
  ForEachEditInfoAttachment(m_in.EditInfos, [&](const LateBound& attachment) {
    const WideString fileName = attachment.get(u"FileName").toString();
    const WideString pluginAttachID = attachment.get(u"PluginAttachID").toString();
    const WideString fileID = attachment.get(u"FileID").toString();
    const int type = attachment.get(u"AttachmentType").toInt32();
    const TDownloadedAttachment* entry =
        engine.DownloadedAttachments().Find(fileID, pluginAttachID, fileName, type);
    if (!entry)
      RaiseEngineError(msg::k550ErrorDownloadingIdentifyingAttachmentFileName,
                       {fileName, pluginAttachID, fileID, type}, 550);
    attachment.put(u"FileName", Variant(entry->FullyQualifiedPathAndFileName));
  });
  engine.TraceExit(u"UpdateEditInfosAttachments");
}

}  // namespace qdx::engine
