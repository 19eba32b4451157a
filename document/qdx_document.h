// TQDXDocument: the merge document (IQDXDocument), the one way the other libraries
// read and write a ".qmd" file: an OLE compound file with the merge-document class
// id, its three property sets, the stored Word template, two texts and the
// attachment and enclosure lists. A Word 97-2003 document can be opened in its
// place; then only its two summary sets are served, and they are written back only
// when a caller changed them. One apartment thread; the file is held exclusively
// while it is open.
#pragma once

#include <memory>
#include <string>

#include "document/attachments_com.h"
#include "document/com_support.h"
#include "document/doc_file.h"
#include "document/mail_merge_information.h"
#include "document/summary_information.h"

namespace qdx::doc {

inline constexpr CLSID CLSID_QDXMergeDocumentFile =
    makeGuid("{9461E875-454A-4878-8855-A86A904F6B5A}");
inline constexpr CLSID CLSID_WordDocumentFile = makeGuid("{00020906-0000-0000-C000-000000000046}");

struct TDocTextStream;  // the names and messages of "PlainText" or "RichText"

class TQDXDocument final : public TDocAutoObject<TQDXDocument, docw::IQDXDocument, true> {
 public:
  TQDXDocument();
  ~TQDXDocument() override;
  static const com::DispatchMap<TQDXDocument>& dispatchMap();

  HRESULT STDMETHODCALLTYPE AddAttachment(docw::AttachmentType attachmentType, BSTR fileID,
                                          BSTR fileName, BSTR fullPath,
                                          BSTR pluginAttachID) override;
  HRESULT STDMETHODCALLTYPE AddEnclosure(LONG count, BSTR name) override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE Commit(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Compress(BSTR fileName, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE CreateNew(BSTR fileName, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE DeleteTemplate(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE ExtractTemplate(BSTR templateFileName, VARIANT_BOOL overwrite,
                                            VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE InsertTemplate(BSTR templateFileName, BSTR pluginID,
                                           VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE Open(BSTR fileName, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_Attachments(docw::IAttachments** value) override;
  HRESULT STDMETHODCALLTYPE
  get_DocumentSummaryInformation(docw::IDocumentSummaryInformation** value) override;
  HRESULT STDMETHODCALLTYPE get_Enclosures(docw::IEnclosures** value) override;
  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasMacros(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_HasTemplate(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_MailMergeInformation(docw::IMailMergeInformation** value) override;
  HRESULT STDMETHODCALLTYPE get_MajorVersion(SHORT* value) override;
  HRESULT STDMETHODCALLTYPE get_MinorVersion(SHORT* value) override;
  HRESULT STDMETHODCALLTYPE get_PlainText(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_PlainText(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_SummaryInformation(docw::ISummaryInformation** value) override;
  HRESULT STDMETHODCALLTYPE get_RichText(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_RichText(BSTR value) override;

 protected:
  std::u16string errorSource() const override { return docw::kQDXDocumentProgId; }

 private:
  void closeDocument() noexcept;
  void requireOpen() const;
  // Refuses while a document is open, and releases what a failed Open or CreateNew
  // left held.
  void prepareToOpen();
  void makeObjects(const std::u16string& fileName);
  // Whether loading makes the streams a document lacks (a new document gets them all).
  enum class MissingStreams { StayMissing, Create };
  // Whether a stream failure's message is followed by the storage's error text.
  enum class FailureText { MessageOnly, WithReason };
  // Loads the property sets and lists.
  void loadDocument(MissingStreams missing);
  std::unique_ptr<TDocFileStream> openExisting(const std::u16string& name, const char* failure,
                                               FailureText text);
  // `failure` is raised when the stream cannot be had.
  std::unique_ptr<TDocFileStream> openOrCreate(const std::u16string& name, const char* failure,
                                               FailureText text);
  void loadLists(MissingStreams missing);
  void saveLists();
  bool commitDocument();
  bool hasTemplate();
  // One of the document's own objects for its getter; fails without an open file.
  template <typename I, typename T>
  HRESULT handOut(const ComPtr<T>& object, I** value);
  std::u16string readText(const TDocTextStream& which);
  void writeText(const TDocTextStream& which, std::u16string_view text);

  std::unique_ptr<TQDXDocumentAttachmentsData> m_attachmentsData;
  std::unique_ptr<TQDXDocumentEnclosuresData> m_enclosuresData;
  ComPtr<TAttachments> m_attachments;
  ComPtr<TEnclosures> m_enclosures;
  std::unique_ptr<TDocFileStorage> m_storage;
  ComPtr<TDocumentSummaryInformation> m_documentSummary;
  std::unique_ptr<TDocFileStream> m_documentSummaryStream;
  std::u16string m_fileName;
  ComPtr<TMailMergeInformation> m_mailMerge;
  std::unique_ptr<TDocFileStream> m_mailMergeStream;
  bool m_open = false;
  ComPtr<TSummaryInformation> m_summary;
  std::unique_ptr<TDocFileStream> m_summaryStream;
  bool m_isMergeDocument = false;
  bool m_isWordDocument = false;
};

}  // namespace qdx::doc
