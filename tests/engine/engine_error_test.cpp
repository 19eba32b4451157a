// Engine codes, their HRESULTs and error types, and a few messages held against the
// documented texts byte for byte (odd spellings are translation keys).
#include "engine/engine_error.h"

#include <gtest/gtest.h>

#include "engine/engine_messages.h"

namespace qdx::engine {
namespace {

TEST(EngineError, CodesMapToHResultsAndTypes) {
  struct Case {
    int code;
    HRESULT hr;
    enginew::ErrorType type;
  };
  const Case cases[] = {
      {513, static_cast<HRESULT>(0x80040201), enginew::errHTTP},
      {520, static_cast<HRESULT>(0x80040208), enginew::errRemote},
      {528, static_cast<HRESULT>(0x80040210), enginew::errQDXDocument},
      {535, static_cast<HRESULT>(0x80040217), enginew::errAbort},
      {536, static_cast<HRESULT>(0x80040218), enginew::errOther},
      {562, static_cast<HRESULT>(0x80040232), enginew::errException},
      {573, static_cast<HRESULT>(0x8004023D), enginew::errMergeSilently},
      {585, static_cast<HRESULT>(0x80040249), enginew::errException},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineErrorToHResult(c.code), c.hr) << c.code;
    EXPECT_EQ(HResultToEngineError(c.hr), c.code);
    EXPECT_EQ(ErrorTypeOfEngineCode(c.code), c.type) << c.code;
  }
  EXPECT_EQ(ErrorTypeOfEngineCode(512), enginew::errException);
  EXPECT_EQ(ErrorTypeOfEngineCode(586), enginew::errException);
}

TEST(EngineError, RaiseCarriesAnsiMessageAndCode) {
  try {
    RaiseEngineError(msg::k551FileDirectoryCouldFound, {std::u16string(u"C:\\Caf\u00e9")}, 551);
    FAIL();
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.message(), "The FileDirectory \"C:\\Caf\xe9\" could not be found.");
    EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x80040227));
    EXPECT_EQ(e.Code(), 551);
  }
}

TEST(EngineError, MessagesKeepTheirExactText) {
  EXPECT_EQ(std::u16string(msg::k516EmailClient), u"The EmailClient property not been set.");
  EXPECT_EQ(std::u16string(msg::k543OuputTypePrinterButPrinter),
            u"The ouput type is Printer, but the printer name has not been defined.");
  EXPECT_EQ(std::u16string(msg::k535Canceled), u"The Mail Merge was canceled.");
  EXPECT_EQ(std::u16string(msg::k522Word32BitVersionRequired),
            u"A 32-bit version of Microsoft Word 2010 or later is required. Please install a "
            u"compatible version "
            u"of Microsoft Word to continue");
  EXPECT_EQ(
      std::u16string(msg::k575ErrorProcessingOpportunityProductTable2),
      u"There was an error processing the \"%s\" Opportunity Product table merge field. The column "
      u"information was ivalid.");
  EXPECT_EQ(std::u16string(msg::k538AttachmentQueryNilCreateAttachmentRecords),
            u"The Attachment query was nil in CreateAttachmentRecords()..");
  EXPECT_EQ(std::u16string(msg::k581InstancesMicrosoftWordRunningOne),
            u"There are %d instances of Microsoft Word running. One or more instances may be hung. "
            u"Mail Merge "
            u"cannot proceed until the hung instances have been terminated. You may need to use "
            u"Task Manager to "
            u"terminate WINWORD.EXE.");
}

}  // namespace
}  // namespace qdx::engine
