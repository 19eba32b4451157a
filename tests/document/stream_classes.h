// The attachment lists' stream classes, registered for one test and taken out again:
// the class table is the process's, and a QDXDocW library loaded later by another
// test of this program registers classes of the same names.
#pragma once

#include "document/attachments.h"
#include "platform/vcl/classes.h"

namespace qdx::doc::test {

class ScopedStreamClasses {
 public:
  ScopedStreamClasses() { RegisterAttachmentStreamClasses(); }
  ~ScopedStreamClasses() {
    vcl::UnRegisterClass(TQDXDocumentAttachmentsData::staticClass());
    vcl::UnRegisterClass(TQDXDocumentEnclosuresData::staticClass());
    vcl::UnRegisterClass(TQDXDocumentAttachment::staticClass());
    vcl::UnRegisterClass(TQDXDocumentEnclosure::staticClass());
  }
  ScopedStreamClasses(const ScopedStreamClasses&) = delete;
  ScopedStreamClasses& operator=(const ScopedStreamClasses&) = delete;
};

}  // namespace qdx::doc::test
