#include "document/qdx_document.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/zip/archive.h"

namespace qdx::doc {

namespace {

constexpr char16_t kSummaryStream[] = u"\005SummaryInformation";
constexpr char16_t kDocumentSummaryStream[] = u"\005DocumentSummaryInformation";
constexpr char16_t kMailMergeStream[] = u"\005MailMergeInformation";
constexpr char16_t kTemplateStream[] = u"WordTemplate";
constexpr char16_t kAttachmentsStream[] = u"Attachments";
constexpr char16_t kEnclosuresStream[] = u"Enclosures";
constexpr char16_t kMacrosElement[] = u"Macros";

constexpr SHORT kMajorVersion = 3;
constexpr SHORT kMinorVersion = 0;

// The messages of the document object.
constexpr char kNoFileOpen[] = "There is no file open.";
constexpr char kFileOpen[] =
    "The file %s is currently open. You must close this file before opening another one.";
constexpr char kFileNotFound[] = "The file %s could not be found.";
constexpr char kWrongType[] = "The file %s is of the wrong type.";
constexpr char kFileExists[] = "The file %s already exists.";
constexpr char kUnableToOpen[] = "Unable to open file.";
constexpr char kNotADocument[] =
    "The file \"%s\" is not a Ombrex CRM Document or a Word document, and cannot be opened.";
constexpr char kNoDocumentSummaryStream[] = "Unable to open DocumentSummaryInformationStream.";
constexpr char kNoMailMergeStream[] = "Unable to open MailMergeInformationStream.";
constexpr char kNoSummaryStream[] = "Unable to open SummaryInformationStream.";
constexpr char kSaveDocumentSummary[] = "Unable to save DocumentSummaryInformation.";
constexpr char kSaveMailMerge[] = "Unable to save MailMergeInformation.";
constexpr char kSaveSummary[] = "Unable to save SummaryInformation.";
constexpr char kLoadAttachmentsClosed[] =
    "Unable to load Attachments because an Ombrex CRM Document is not open.";
constexpr char kLoadEnclosuresClosed[] =
    "Unable to load Enclosures because an Ombrex CRM Document is not open.";
constexpr char kLoadAttachments[] = "Unable to load Attachments. ";
constexpr char kLoadEnclosures[] = "Unable to load Enclosures. ";
constexpr char kSaveAttachmentsClosed[] =
    "Unable to save Attachments because an Ombrex CRM Document is not open.";
constexpr char kSaveEnclosuresClosed[] =
    "Unable to save Enclosures because an Ombrex CRM Document is not open.";
constexpr char kSaveAttachments[] = "Unable to save Attachments. ";
constexpr char kSaveEnclosures[] = "Unable to save Enclosures. ";
constexpr char kCompressOpen[] = "The file %s must be closed before compressing it.";
constexpr char kInsertOnlyMerge[] =
    "The InsertTemplate method is only available for Ombrex CRM Documents.";
constexpr char kInsertClosed[] = "Unable to insert %s because an Ombrex CRM Document is not open.";
constexpr char kMustEndInDot[] = "The file must end in .DOT.";
constexpr char kExtractOnlyMerge[] =
    "The ExtractTemplate method is only available for Ombrex CRM Documents.";
constexpr char kExtractClosed[] =
    "Unable to extract WordTemplate because an Ombrex CRM Document is not open.";
constexpr char kNoTemplate[] = "The file %s does not contain a template.";
constexpr char kTemplateEmpty[] = "The WordTemplate stream is empty. ";
constexpr char kDeleteOnlyMerge[] =
    "The DeleteTemplate method is only available for Ombrex CRM Documents.";
constexpr char kCannotCreate[] = "Cannot create file \"%s\". %s";
constexpr char kDeleteClosed[] =
    "Unable to delete Word template because an Ombrex CRM Document is not open.";

bool fileExists(std::u16string_view fileName) {
  std::error_code error;
  return !fileName.empty() && std::filesystem::exists(pathFromWide(fileName), error);
}

// Templates here are Word packages even where their name ends in ".dot": a zip
// archive with the package's content types and a main document part.
bool isWordPackage(const std::vector<char>& bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "PK\x03\x04", 4) != 0) return false;
  try {
    const zip::MemoryArchive archive = zip::MemoryArchive::open(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    bool contentTypes = false, mainPart = false;
    for (std::size_t i = 0; i < archive.count(); ++i) {
      contentTypes |= archive.entry(i).name == "[Content_Types].xml";
      mainPart |= archive.entry(i).name == "word/document.xml";
    }
    return contentTypes && mainPart;
  } catch (const zip::ZipError&) {
    return false;
  }
}

// File names are compared whole, ignoring case as the platform does; never
// through the ANSI code page, where distinct names can collapse into one.
bool sameFileName(std::u16string_view a, std::u16string_view b) {
  return toUpper(a) == toUpper(b);
}

// The whole content of a stream, from its start.
std::vector<char> readAll(TDocFileStream& stream) {
  const std::int64_t size = stream.Size();
  if (size < 0) throw EReadError(vcl::msg::kReadError);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  stream.SetPosition(0);
  if (size > 0) stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

void replaceContent(TDocFileStream& stream, const void* bytes, std::int64_t count) {
  stream.SetSize(0);
  stream.SetPosition(0);
  if (count > 0) stream.WriteBuffer(bytes, count);
}

// Creates or replaces a file with the bytes, whole or not at all, owner-only like
// the merge document they come from; a file that cannot be made or written is an
// error, not a quiet False.
// With Existing::Keep a file that appears at the target after the caller's check is
// never replaced: that fails as the check would have.
void saveToFile(const std::u16string& fileName, const std::vector<char>& bytes, Existing existing) {
  try {
    writeFileAtomically(pathFromWide(fileName), std::string_view(bytes.data(), bytes.size()),
                        FileAccess::OwnerOnly, Durability::Synced, existing);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::file_exists) RaiseDocError(kFileExists, {fileName});
    RaiseDocError(kCannotCreate, {fileName, std::string(std::strerror(e.code().value()))});
  }
}

// Open failures that mean the file itself is damaged; their reason is worth telling.
bool isDamage(HRESULT hr) {
  return hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER;
}

void checkCall(HRESULT hr) {
  throwIfFailed(hr);
}

}  // namespace

struct TDocTextStream {
  const char16_t* stream;
  const char* onlyMerge;
  const char* readClosed;
  const char* writeClosed;
  const char* readFailed;
  const char* writeFailed;
};

namespace {

const char kPlainOnlyMerge[] = "The PlainText property is only available for Ombrex CRM Documents.";
const char kRichOnlyMerge[] = "The RichText property is only available for Ombrex CRM Documents.";

}  // namespace

static const TDocTextStream kPlainText{
    u"PlainText",
    kPlainOnlyMerge,
    "Unable to extract PlainText because an Ombrex CRM Document is not open.",
    "Unable to add PlainText because a Ombrex CRM Document is not open.",
    "Unable to get PlainText. ",
    "Unable to add PlainText. "};
static const TDocTextStream kRichText{
    u"RichText",
    kRichOnlyMerge,
    "Unable to extract RichText because an Ombrex CRM Document is not open.",
    "Unable to add RichText because an Ombrex CRM Document is not open.",
    "Unable to get RichText. ",
    "Unable to add RichText. "};

TQDXDocument::TQDXDocument()
    : m_attachmentsData(std::make_unique<TQDXDocumentAttachmentsData>()),
      m_enclosuresData(std::make_unique<TQDXDocumentEnclosuresData>()) {}

TQDXDocument::~TQDXDocument() {
  closeDocument();
}

const com::DispatchMap<TQDXDocument>& TQDXDocument::dispatchMap() {
  static const com::DispatchMap<TQDXDocument> map{
      QDX_DISP_METHOD(TQDXDocument, AddAttachment),
      QDX_DISP_METHOD(TQDXDocument, AddEnclosure),
      QDX_DISP_METHOD(TQDXDocument, Close),
      QDX_DISP_METHOD(TQDXDocument, Commit),
      QDX_DISP_METHOD(TQDXDocument, Compress),
      QDX_DISP_METHOD(TQDXDocument, CreateNew),
      QDX_DISP_METHOD(TQDXDocument, DeleteTemplate),
      QDX_DISP_METHOD(TQDXDocument, ExtractTemplate),
      QDX_DISP_METHOD(TQDXDocument, InsertTemplate),
      QDX_DISP_METHOD(TQDXDocument, Open),
      QDX_DISP_GET(TQDXDocument, Attachments),
      QDX_DISP_GET(TQDXDocument, DocumentSummaryInformation),
      QDX_DISP_GET(TQDXDocument, Enclosures),
      QDX_DISP_GET(TQDXDocument, FileName),
      QDX_DISP_GET(TQDXDocument, HasMacros),
      QDX_DISP_GET(TQDXDocument, HasTemplate),
      QDX_DISP_GET(TQDXDocument, MailMergeInformation),
      QDX_DISP_GET(TQDXDocument, MajorVersion),
      QDX_DISP_GET(TQDXDocument, MinorVersion),
      QDX_DISP_GET(TQDXDocument, PlainText),
      QDX_DISP_PUT(TQDXDocument, PlainText),
      QDX_DISP_GET(TQDXDocument, SummaryInformation),
      QDX_DISP_GET(TQDXDocument, RichText),
      QDX_DISP_PUT(TQDXDocument, RichText),
  };
  return map;
}

// ---- open, create, close ----------------------------------------------------------------

void TQDXDocument::closeDocument() noexcept {
  m_attachments.reset();
  m_enclosures.reset();
  m_documentSummary.reset();
  m_mailMerge.reset();
  m_summary.reset();
  m_documentSummaryStream.reset();
  m_mailMergeStream.reset();
  m_summaryStream.reset();
  m_storage.reset();
  m_open = false;
}

void TQDXDocument::prepareToOpen() {
  if (m_open) RaiseDocError(kFileOpen, {m_fileName});
  // A failed Open or CreateNew left its file held; a new one lets go of it first.
  if (m_storage) closeDocument();
}

void TQDXDocument::requireOpen() const {
  if (!m_open) RaiseDocError(kNoFileOpen);
}

void TQDXDocument::makeObjects(const std::u16string& fileName) {
  m_attachments = makeObject<TAttachments>();
  m_enclosures = makeObject<TEnclosures>();
  m_documentSummary = makeObject<TDocumentSummaryInformation>();
  m_mailMerge = makeObject<TMailMergeInformation>();
  m_summary = makeObject<TSummaryInformation>();
  m_fileName = fileName;
}

HRESULT TQDXDocument::Open(BSTR fileName, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    const std::u16string name = BstrText(fileName);
    prepareToOpen();
    if (!fileExists(name)) RaiseDocError(kFileNotFound, {name});
    if (!IsStorageFile(name)) RaiseDocError(kWrongType, {name});
    makeObjects(name);
    HRESULT opened = S_OK;
    m_storage = OpenDocfile(name, kOpenMode, &opened);
    if (!m_storage) {
      closeDocument();
      if (isDamage(opened))
        throw EQDXDocumentError(DocMessage(kUnableToOpen) + " " + storage::errorMessage(opened));
      RaiseDocError(kUnableToOpen);
    }
    const CLSID kind = m_storage->GetClassID();
    m_isMergeDocument = kind == CLSID_QDXMergeDocumentFile;
    m_isWordDocument = kind == CLSID_WordDocumentFile;
    if (!m_isMergeDocument && !m_isWordDocument) {
      closeDocument();
      RaiseDocError(kNotADocument, {name});
    }
    loadDocument(MissingStreams::StayMissing);
    m_open = true;
    *result = VARIANT_TRUE;
  });
}

HRESULT TQDXDocument::CreateNew(BSTR fileName, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    const std::u16string name = BstrText(fileName);
    // A taken name is refused before anything else, and the refused name never
    // becomes the document's FileName.
    if (fileExists(name)) RaiseDocError(kFileExists, {name});
    prepareToOpen();
    // Created exclusively, so that a file that appears meanwhile is never emptied;
    // the storage layer makes new files owner-only: the document holds the
    // connection string and the user's data.
    HRESULT created = S_OK;
    m_storage = CreateDocfile(name, kOpenMode, &created);
    if (!m_storage && created == STG_E_FILEALREADYEXISTS) RaiseDocError(kFileExists, {name});
    makeObjects(name);
    if (!m_storage) RaiseDocError(kUnableToOpen);
    m_storage->SetClass(CLSID_QDXMergeDocumentFile);
    m_isMergeDocument = true;
    m_isWordDocument = false;
    loadDocument(MissingStreams::Create);
    commitDocument();
    m_open = true;
    *result = VARIANT_TRUE;
  });
}

HRESULT TQDXDocument::Close() {
  closeDocument();
  return S_OK;
}

std::unique_ptr<TDocFileStream> TQDXDocument::openExisting(const std::u16string& name,
                                                           const char* failure, FailureText text) {
  ComPtr<IStream> stream;
  const HRESULT hr =
      m_storage->Storage()->OpenStream(name.c_str(), nullptr, kOpenMode, 0, stream.put());
  if (hr == STG_E_FILENOTFOUND) return nullptr;
  if (FAILED(hr))
    throw EQDXDocumentError(DocMessage(failure) + (text == FailureText::WithReason
                                                       ? storage::errorMessage(hr)
                                                       : std::string()));
  return std::make_unique<TDocFileStream>(stream.get());
}

std::unique_ptr<TDocFileStream> TQDXDocument::openOrCreate(const std::u16string& name,
                                                           const char* failure, FailureText text) {
  std::unique_ptr<TDocFileStream> stream =
      m_storage->OpenOrCreateStream(name, kOpenMode, kCreateMode);
  if (!stream)
    throw EQDXDocumentError(DocMessage(failure) + (text == FailureText::WithReason
                                                       ? m_storage->LastError()
                                                       : std::string()));
  return stream;
}

void TQDXDocument::loadDocument(MissingStreams missing) {
  const bool creating = missing == MissingStreams::Create;
  // Opening changes nothing in the file: a missing set stays missing until a
  // commit has something to write into it. A new document gets every stream.
  auto load = [&](std::unique_ptr<TDocFileStream>& stream, const char16_t* name,
                  const char* failure, auto&& read) {
    stream = creating ? openOrCreate(name, failure, FailureText::MessageOnly)
                      : openExisting(name, failure, FailureText::MessageOnly);
    if (stream) read(stream->Stream());
  };
  load(m_documentSummaryStream, kDocumentSummaryStream, kNoDocumentSummaryStream,
       [&](IStream* s) { m_documentSummary->Load(s); });
  if (m_isMergeDocument) {
    load(m_mailMergeStream, kMailMergeStream, kNoMailMergeStream,
         [&](IStream* s) { m_mailMerge->Info().LoadFromStream(s); });
    // Without its stream the set still answers its defaults, as a new one does.
    if (!m_mailMergeStream) m_mailMerge->Info().Clear();
  }
  load(m_summaryStream, kSummaryStream, kNoSummaryStream, [&](IStream* s) { m_summary->Load(s); });
  if (m_isMergeDocument) loadLists(missing);
}

void TQDXDocument::loadLists(MissingStreams missing) {
  const bool creating = missing == MissingStreams::Create;
  auto load = [&](const char16_t* name, const char* closed, const char* failure, auto& data,
                  auto& list, auto&& collection) {
    if (!m_storage) RaiseDocError(closed);
    std::unique_ptr<TDocFileStream> stream =
        creating ? openOrCreate(name, failure, FailureText::WithReason)
                 : openExisting(name, failure, FailureText::WithReason);
    if (!stream || stream->Size() <= 0) return;
    stream->SetPosition(0);
    // A damaged list is the document's failure: the reader's own text alone names
    // neither the list nor, for a made-up class name, anything a user knows.
    try {
      data->ReadFromStream(*stream->Stream());
    } catch (const Exception& e) {
      throw EQDXDocumentError(DocMessage(failure) + e.message());
    }
    list->LoadFromCollection(collection(*data));
  };
  load(kAttachmentsStream, kLoadAttachmentsClosed, kLoadAttachments, m_attachmentsData,
       m_attachments, [](TQDXDocumentAttachmentsData& d) -> const TQDXDocumentAttachments& {
         return d.Attachments();
       });
  load(kEnclosuresStream, kLoadEnclosuresClosed, kLoadEnclosures, m_enclosuresData, m_enclosures,
       [](TQDXDocumentEnclosuresData& d) -> const TQDXDocumentEnclosures& {
         return d.Enclosures();
       });
}

void TQDXDocument::saveLists() {
  if (!m_storage) RaiseDocError(kSaveAttachmentsClosed);
  {
    std::unique_ptr<TDocFileStream> stream =
        openOrCreate(kAttachmentsStream, kSaveAttachments, FailureText::WithReason);
    stream->SetSize(0);
    stream->SetPosition(0);
    m_attachments->SaveToCollection(m_attachmentsData->Attachments());
    m_attachmentsData->WriteToStream(*stream->Stream());
  }
  if (!m_storage) RaiseDocError(kSaveEnclosuresClosed);
  std::unique_ptr<TDocFileStream> stream =
      openOrCreate(kEnclosuresStream, kSaveEnclosures, FailureText::WithReason);
  stream->SetSize(0);
  stream->SetPosition(0);
  m_enclosures->SaveToCollection(m_enclosuresData->Enclosures());
  m_enclosuresData->WriteToStream(*stream->Stream());
}

bool TQDXDocument::commitDocument() {
  // A merge document is written whole; a user's Word document only where a caller
  // changed one of its summary sets.
  auto save = [&](std::unique_ptr<TDocFileStream>& stream, const char16_t* name,
                  const char* openFailure, const char* saveFailure, bool due, auto&& write) {
    if (!due) return;
    if (!stream) stream = openOrCreate(name, openFailure, FailureText::MessageOnly);
    if (!write(stream->Stream())) RaiseDocError(saveFailure);
  };
  save(m_documentSummaryStream, kDocumentSummaryStream, kNoDocumentSummaryStream,
       kSaveDocumentSummary, m_isMergeDocument || m_documentSummary->Modified(),
       [&](IStream* s) { return m_documentSummary->Save(s); });
  if (m_isMergeDocument)
    save(m_mailMergeStream, kMailMergeStream, kNoMailMergeStream, kSaveMailMerge, true,
         [&](IStream* s) { return m_mailMerge->Info().SaveToStream(s); });
  save(m_summaryStream, kSummaryStream, kNoSummaryStream, kSaveSummary,
       m_isMergeDocument || m_summary->Modified(), [&](IStream* s) { return m_summary->Save(s); });
  if (m_isMergeDocument) saveLists();
  return m_storage->Commit(0);
}

HRESULT TQDXDocument::Commit(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    requireOpen();
    *result = ToVariantBool(commitDocument());
  });
}

HRESULT TQDXDocument::Compress(BSTR fileName, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    const std::u16string name = BstrText(fileName);
    if (m_open && sameFileName(name, m_fileName)) RaiseDocError(kCompressOpen, {name});
    if (!fileExists(name)) RaiseDocError(kFileNotFound, {name});
    if (!IsStorageFile(name)) RaiseDocError(kWrongType, {name});
    *result = ToVariantBool(CompressDocfile(name));
  });
}

// ---- lists --------------------------------------------------------------------------------

HRESULT TQDXDocument::AddAttachment(docw::AttachmentType attachmentType, BSTR fileID, BSTR fileName,
                                    BSTR fullPath, BSTR pluginAttachID) {
  return guarded([&] {
    requireOpen();
    m_attachments->Add(makeObject<TAttachment>(attachmentType, BstrText(fileID), BstrText(fileName),
                                               BstrText(fullPath), BstrText(pluginAttachID)));
  });
}

HRESULT TQDXDocument::AddEnclosure(LONG count, BSTR name) {
  return guarded([&] {
    requireOpen();
    m_enclosures->Add(makeObject<TEnclosure>(BstrText(name), count));
  });
}

// ---- the objects it hands out -------------------------------------------------------------

template <typename I, typename T>
HRESULT TQDXDocument::handOut(const ComPtr<T>& object, I** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    requireOpen();
    *value = ComPtr<I>(object).detach();
  });
}

HRESULT TQDXDocument::get_Attachments(docw::IAttachments** value) {
  return handOut(m_attachments, value);
}

HRESULT TQDXDocument::get_Enclosures(docw::IEnclosures** value) {
  return handOut(m_enclosures, value);
}

HRESULT TQDXDocument::get_DocumentSummaryInformation(docw::IDocumentSummaryInformation** value) {
  return handOut(m_documentSummary, value);
}

HRESULT TQDXDocument::get_MailMergeInformation(docw::IMailMergeInformation** value) {
  return handOut(m_mailMerge, value);
}

HRESULT TQDXDocument::get_SummaryInformation(docw::ISummaryInformation** value) {
  return handOut(m_summary, value);
}

HRESULT TQDXDocument::get_FileName(BSTR* value) {
  if (!value) return E_POINTER;
  return guarded([&] { *value = NewBstr(m_fileName); });
}

HRESULT TQDXDocument::get_MajorVersion(SHORT* value) {
  if (!value) return E_POINTER;
  *value = kMajorVersion;
  return S_OK;
}

HRESULT TQDXDocument::get_MinorVersion(SHORT* value) {
  if (!value) return E_POINTER;
  *value = kMinorVersion;
  return S_OK;
}

HRESULT TQDXDocument::get_HasMacros(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  return guarded([&] {
    *value = VARIANT_FALSE;
    requireOpen();
    // Word 97-2003 keeps its macros in a storage named "Macros"; count a stream too.
    IStorage* root = m_storage->Storage();
    ComPtr<IStream> stream;
    ComPtr<IStorage> storage;
    const bool found =
        SUCCEEDED(root->OpenStream(kMacrosElement, nullptr, kOpenMode, 0, stream.put())) ||
        SUCCEEDED(root->OpenStorage(kMacrosElement, nullptr, kOpenMode, nullptr, 0, storage.put()));
    *value = ToVariantBool(found);
  });
}

bool TQDXDocument::hasTemplate() {
  return m_storage && m_storage->OpenStream(kTemplateStream, kOpenMode) != nullptr;
}

HRESULT TQDXDocument::get_HasTemplate(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  return guarded([&] {
    *value = VARIANT_FALSE;
    requireOpen();
    *value = ToVariantBool(hasTemplate());
  });
}

// ---- the template ------------------------------------------------------------------------------

HRESULT TQDXDocument::InsertTemplate(BSTR templateFileName, BSTR pluginID, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    const std::u16string name = BstrText(templateFileName);
    if (!m_isMergeDocument) RaiseDocError(kInsertOnlyMerge);
    if (!m_storage) RaiseDocError(kInsertClosed, {name});
    if (!fileExists(name)) RaiseDocError(kFileNotFound, {name});
    const std::filesystem::path path = pathFromWide(name);
    if (AnsiUpperCase(utf8ToAnsi(path.extension().string())) != ".DOT")
      RaiseDocError(kMustEndInDot);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) RaiseDocError(kFileNotFound, {name});
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (in.bad()) RaiseDocError(kWrongType, {name});
    if (!IsStorageFile(name) && !isWordPackage(bytes)) RaiseDocError(kWrongType, {name});
    std::unique_ptr<TDocFileStream> stream =
        openOrCreate(kTemplateStream, kUnableToOpen, FailureText::MessageOnly);
    replaceContent(*stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));

    checkCall(m_mailMerge->put_TemplatePluginID(pluginID));
    checkCall(m_summary->put_Template(Bstr(utf8ToUtf16(path.filename().string())).get()));
    *result = VARIANT_TRUE;
  });
}

HRESULT TQDXDocument::ExtractTemplate(BSTR templateFileName, VARIANT_BOOL overwrite,
                                      VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    const std::u16string target = BstrText(templateFileName);
    if (!m_isMergeDocument) RaiseDocError(kExtractOnlyMerge);
    if (!m_storage) RaiseDocError(kExtractClosed);
    if (!overwrite && fileExists(target)) RaiseDocError(kFileExists, {target});
    if (!hasTemplate()) RaiseDocError(kNoTemplate, {m_fileName});
    std::unique_ptr<TDocFileStream> stream = m_storage->OpenStream(kTemplateStream, kOpenMode);
    const std::vector<char> bytes = readAll(*stream);
    if (bytes.empty()) throw EQDXDocumentError(DocMessage(kTemplateEmpty) + stream->LastError());
    saveToFile(target, bytes, overwrite ? Existing::Replace : Existing::Keep);
    *result = ToVariantBool(fileExists(target));
  });
}

HRESULT TQDXDocument::DeleteTemplate(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  return guarded([&] {
    *result = VARIANT_FALSE;
    if (!m_isMergeDocument) RaiseDocError(kDeleteOnlyMerge);
    if (!m_storage) RaiseDocError(kDeleteClosed);
    if (!hasTemplate()) RaiseDocError(kNoTemplate, {m_fileName});
    if (std::unique_ptr<TDocFileStream> stream = m_storage->OpenStream(kTemplateStream, kOpenMode))
      stream->SetSize(0);
    checkCall(m_mailMerge->DeleteProperty(docw::mpTemplatePluginID));
    checkCall(m_summary->DeleteProperty(docw::spTemplate));
    *result = ToVariantBool(m_storage->DestroyElement(kTemplateStream));
  });
}

// ---- the texts
// -----------------------------------------------------------------------------------

std::u16string TQDXDocument::readText(const TDocTextStream& which) {
  if (!m_isMergeDocument) RaiseDocError(which.onlyMerge);
  if (!m_storage) RaiseDocError(which.readClosed);
  std::unique_ptr<TDocFileStream> stream =
      openOrCreate(which.stream, which.readFailed, FailureText::WithReason);
  const std::vector<char> bytes = readAll(*stream);
  return ansiOrMarkedUtf8ToWide(std::string_view(bytes.data(), bytes.size()));
}

void TQDXDocument::writeText(const TDocTextStream& which, std::u16string_view text) {
  if (!m_isMergeDocument) RaiseDocError(which.onlyMerge);
  if (!m_storage) RaiseDocError(which.writeClosed);
  std::unique_ptr<TDocFileStream> stream =
      openOrCreate(which.stream, which.writeFailed, FailureText::WithReason);
  const std::string bytes = wideToAnsiOrMarkedUtf8(text);
  replaceContent(*stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

HRESULT TQDXDocument::get_PlainText(BSTR* value) {
  if (!value) return E_POINTER;
  return guarded([&] { *value = NewBstr(readText(kPlainText)); });
}

HRESULT TQDXDocument::put_PlainText(BSTR value) {
  return guarded([&] { writeText(kPlainText, Bstr::copyOf(value).view()); });
}

HRESULT TQDXDocument::get_RichText(BSTR* value) {
  if (!value) return E_POINTER;
  return guarded([&] { *value = NewBstr(readText(kRichText)); });
}

HRESULT TQDXDocument::put_RichText(BSTR value) {
  return guarded([&] { writeText(kRichText, Bstr::copyOf(value).view()); });
}

}  // namespace qdx::doc
