// QDXDocW: the merge-document library as an in-process server. Loading it registers
// the stream classes of the attachment lists and makes its class table; the four
// exports answer from that table.
#include "document/attachments.h"
#include "document/mail_merge_information.h"
#include "document/qdx_document.h"
#include "document/summary_information.h"
#include "platform/com/server/class_factory.h"
#include "shared/translator.h"

namespace qdx::doc {
namespace {

// The class table is the process's: the library takes its stream classes out when it
// is unloaded, so that no entry is left pointing into it. Made after the classes, so
// it goes before them.
struct StreamClassesOwner {
  ~StreamClassesOwner() {
    vcl::UnRegisterClass(TQDXDocumentAttachmentsData::staticClass());
    vcl::UnRegisterClass(TQDXDocumentEnclosuresData::staticClass());
    vcl::UnRegisterClass(TQDXDocumentAttachment::staticClass());
    vcl::UnRegisterClass(TQDXDocumentEnclosure::staticClass());
  }
};

com::ServerModule& serverModule() {
  static com::ServerModule module = [] {
    RegisterAttachmentStreamClasses();
    static StreamClassesOwner owner;
    // Loads the translator's dictionary ahead of the first message.
    Translate("");
    return com::ServerModule(docw::typeLibrary(),
                             {
                                 {docw::CLSID_QDXDocument,
                                  docw::kQDXDocumentProgId,
                                  {},
                                  &com::createObject<TQDXDocument>},
                                 {docw::CLSID_MailMergeInformation,
                                  docw::kMailMergeInformationProgId,
                                  {},
                                  &com::createObject<TMailMergeInformation>},
                                 {docw::CLSID_SummaryInformation,
                                  docw::kSummaryInformationProgId,
                                  {},
                                  &com::createObject<TSummaryInformation>},
                                 {docw::CLSID_DocumentSummaryInformation,
                                  docw::kDocumentSummaryInformationProgId,
                                  {},
                                  &com::createObject<TDocumentSummaryInformation>},
                             });
  }();
  return module;
}

}  // namespace
}  // namespace qdx::doc

QDX_DEFINE_SERVER_EXPORTS(qdx::doc::serverModule);
