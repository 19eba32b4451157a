#include "fax/common/fax_options.h"

#include <gtest/gtest.h>

#include "fax/common/fax_errors.h"
#include "platform/base/unicode.h"

namespace qdx::fax {
namespace {

TEST(FaxOptions, NewOptionsWriteTheDocumentedLayout) {
  const WideString xml = TFaxOptions().GetXML();
  EXPECT_EQ(utf16ToUtf8(xml),
            "<Options><Option name=\"FaxBillingCode\"><![CDATA[]]></Option>"
            "<Option name=\"FaxDate\"><![CDATA[0]]></Option>"
            "<Option name=\"FaxDelivery\"><![CDATA[0]]></Option>"
            "<Option name=\"FaxKeywords\"><![CDATA[]]></Option>"
            "<Option name=\"FaxPriority\"><![CDATA[1]]></Option>"
            "<Option name=\"FaxSendBy\"><![CDATA[]]></Option></Options>");
  EXPECT_EQ(xml.size(), 307u);
}

TEST(FaxOptions, HostileTextsSurviveTheRoundTrip) {
  for (const WideString& text :
       {WideString(u"a]]>b"), WideString(u"]]>"), WideString(u"]]]]>>"), WideString(u"end]]"),
        WideString(u"<tag attr=\"x\"> & </Options>"), WideString(u" spaced  "),
        WideString(u"\u00e9t\u00e9 \u4e2d\u6587")}) {
    TFaxOptions written;
    written.FaxBillingCode = text;
    written.FaxKeywords = text + u"k";
    written.FaxSendBy = u"s" + text;
    written.FaxDate = 45292.5;
    written.FaxDelivery = 3;
    written.FaxPriority = 2;
    TFaxOptions read;
    read.SetXML(written.GetXML());
    EXPECT_EQ(read.FaxBillingCode, text) << utf16ToUtf8(text);
    EXPECT_EQ(read.FaxKeywords, text + u"k");
    EXPECT_EQ(read.FaxSendBy, u"s" + text);
    EXPECT_EQ(read.FaxDate, 45292.5);
    EXPECT_EQ(read.FaxDelivery, 3);
    EXPECT_EQ(read.FaxPriority, 2);
  }
}

TEST(FaxOptions, FaxDateIsWrittenWithAPointAndReadWithEither) {
  TFaxOptions options;
  options.FaxDate = 45292.5;
  EXPECT_NE(options.GetXML().find(u"<![CDATA[45292.5]]>"), WideString::npos);
  options.FaxDate = 45292.123456789012345;
  TFaxOptions read;
  read.SetXML(options.GetXML());
  EXPECT_NEAR(read.FaxDate, options.FaxDate, 1e-9);
  // Texts written under a decimal comma stay readable.
  read.SetXML(u"<Options><Option name=\"FaxDate\"><![CDATA[45292,5]]></Option></Options>");
  EXPECT_EQ(read.FaxDate, 45292.5);
}

TEST(FaxOptions, ReadingFollowsTheDocumentedRules) {
  TFaxOptions options;
  options.FaxPriority = 0;
  options.SetXML(u"");
  EXPECT_EQ(options.FaxPriority, 1) << "an empty text gives the defaults";

  options.SetXML(u"<Other><Option name=\"FaxPriority\">2</Option></Other>");
  EXPECT_EQ(options.FaxPriority, 1) << "another root element gives the defaults";

  options.SetXML(
      u"<Options><Option name=\"faxpriority\">2</Option>"
      u"<Option name=\"FAXSENDBY\">a</Option><Option name=\"FaxSendBy\">b</Option>"
      u"<Option name=\"Unknown\">x</Option></Options>");
  EXPECT_EQ(options.FaxPriority, 2) << "names match in any case";
  EXPECT_EQ(options.FaxSendBy, u"b") << "the later element wins";

  options.SetXML(
      u"<Options><Option name=\"FaxDelivery\">soon</Option>"
      u"<Option name=\"FaxPriority\"></Option><Option name=\"FaxDate\">x</Option>"
      u"</Options>");
  EXPECT_EQ(options.FaxDelivery, 1);
  EXPECT_EQ(options.FaxPriority, 0);
  EXPECT_EQ(options.FaxDate, 0);
}

TEST(FaxOptions, UnreadableTextsRaise518) {
  struct Case {
    const char16_t* xml;
    const char* start;
  } cases[] = {
      {u"not xml <", "There was an XML parse error in the SetXML method of the Fax Options ("},
      {u"<Options><Option>1</Option></Options>",
       "The name attribute was missing, for an option in the Job Options XML"},
  };
  for (const Case& c : cases) {
    TFaxOptions options;
    try {
      options.SetXML(c.xml);
      ADD_FAILURE() << c.start;
    } catch (const EFaxError& e) {
      EXPECT_EQ(e.number(), 518);
      EXPECT_EQ(static_cast<unsigned>(e.hr()), 0x80040206u);
      EXPECT_TRUE(utf16ToUtf8(e.description()).starts_with(c.start))
          << utf16ToUtf8(e.description());
    }
  }
}

}  // namespace
}  // namespace qdx::fax
