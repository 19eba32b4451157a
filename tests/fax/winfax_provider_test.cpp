#include <gtest/gtest.h>

#include <QJsonArray>
#include <filesystem>

#include "fax/common/fax_options.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/fax/fax_folders.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"
#include "tests/fax/fax_fixture.h"

namespace qdx::fax::test {
namespace {

namespace fs = std::filesystem;

class WinFaxProvider : public FaxFixture {
 protected:
  void SetUp() override {
    FaxFixture::SetUp();
    qdx::test::writeFile(winFaxCoverPageDir() / "a-urgent.cvp", "urgent cover");
    qdx::test::writeFile(winFaxCoverPageDir() / "b-plain.cvp", "plain cover");
    winFax = provider(winFaxClsid());
  }

  ComPtr<faxw::IFaxCoverPage> coverPage(LONG index) {
    ComPtr<faxw::IFaxCoverPages> pages;
    throwIfFailed(winFax->get_CoverPages(pages.put()));
    ComPtr<faxw::IFaxCoverPage> page;
    throwIfFailed(pages->get_Item(index, page.put()));
    return page;
  }

  // Sends doc; the calls WinFax got, from the spooled job.
  std::vector<std::string> sendAndReadCalls(faxw::IFaxDoc& doc) {
    VARIANT_BOOL sent = VARIANT_FALSE;
    const HRESULT hr = winFax->Send(&doc, &sent);
    EXPECT_EQ(hr, S_OK) << utf16ToUtf8(lastFailure(hr).message);
    EXPECT_EQ(sent, VARIANT_TRUE);
    std::vector<std::string> calls;
    if (jobs().size() != 1) return calls;
    for (const auto& call : metadata(jobs().front())[u"calls"_qs].toArray())
      calls.push_back(call.toString().toStdString());
    return calls;
  }

  static bool has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  ComPtr<faxw::IFaxProvider> winFax;
};

TEST_F(WinFaxProvider, SendsTheDocumentWithItsCoverPageNumberAndOptionsToTheSpool) {
  const fs::path file = document("order letter.pdf");
  ComPtr<faxw::IFaxDoc> doc = faxDocument(*winFax, file);
  ComPtr<faxw::IFaxCoverPage> page = coverPage(2);
  ASSERT_EQ(doc->put_CoverPage(page.get()), S_OK);
  putText(*doc, &faxw::IFaxDoc::put_CoverPageText, u"Please call");
  TFaxOptions options;
  options.FaxBillingCode = u"B-7";
  options.FaxKeywords = u"urgent";
  options.FaxSendBy = u"Fax Spool";
  options.FaxDelivery = 1;
  options.FaxDate = 45292.75;  // 1 January 2024, 18:00
  options.FaxPriority = 0;
  Bstr xml(options.GetXML());
  ASSERT_EQ(winFax->put_JobOptions(xml.get()), S_OK);

  const std::vector<std::string> calls = sendAndReadCalls(*doc);
  const std::vector<std::string> expected = {
      "EnableBillingCodeKeyWords(1)",
      "SetBillingCode(B-7)",
      "SetKeywords(urgent)",
      "SetDeviceName(Fax Spool)",
      "SetDate(01/01/24)",
      "SetTime(18:00:00)",
      "SetPriority(3)",
      "SetCoverText(Please call)",
      "SetCoverPage(2)",
      "AddAttachmentFile(" + file.string() + ")",
      "SetCompany(Lee & Sons)",
      "SetSubject(Your order)",
      "SetTo(Ann Lee)",
      "SetAreaCode(555)",
      "SetNumber(0100)",
      "SetCountryCode(1)",
      "ShowCallProgess(0)",
      "ShowSendScreen(0)",
      "LeaveRunning()",
      "AddRecipient()",
      "Send(0)",
  };
  EXPECT_EQ(calls, expected);
  const fs::path job = jobs().front();
  EXPECT_EQ(qdx::test::readFile(job / "order letter.pdf"), "%PDF-1.4 merged letter\n");
  EXPECT_EQ(qdx::test::readFile(job / "cover-b-plain.cvp"), "plain cover");
}

// A delivery time as WinFax reads it, before and after 30 December 1899: the days
// count back from there, the time of day forward from midnight, and a time that
// rounds to midnight is the next day. A date beyond the calendar fails the send.
TEST_F(WinFaxProvider, DeliveryTimesBeforeAndAfterTheEpochReachWinFaxAsTheirDayAndTime) {
  struct Case {
    DATE date;
    const char* day;  // null: refused
    const char* time;
  };
  const Case cases[] = {
      {45292.75, "01/01/24", "18:00:00"},
      {-1.25, "12/29/99", "06:00:00"},
      {-0.5, "12/30/99", "12:00:00"},
      {-700.0 - 13.0 / 24, "01/29/98", "13:00:00"},
      {45292.999999999, "01/02/24", "00:00:00"},
      {-1.999999999, "12/30/99", "00:00:00"},
      {1e300, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    fs::remove_all(faxSpoolDir());
    TFaxOptions options;
    options.FaxDelivery = 1;
    options.FaxDate = c.date;
    ASSERT_EQ(winFax->put_JobOptions(Bstr(options.GetXML()).get()), S_OK);
    ComPtr<faxw::IFaxDoc> doc = faxDocument(*winFax, document());
    if (!c.day) {
      VARIANT_BOOL sent = VARIANT_TRUE;
      const HRESULT hr = winFax->Send(doc.get(), &sent);
      EXPECT_TRUE(FAILED(hr));
      EXPECT_EQ(lastFailure(hr).message,
                u"The delivery date of the fax is out of range. The valid range is the years 100 "
                u"to 9999.");
      EXPECT_TRUE(jobs().empty());
      continue;
    }
    const std::vector<std::string> calls = sendAndReadCalls(*doc);
    EXPECT_TRUE(has(calls, std::string("SetDate(") + c.day + ")"));
    EXPECT_TRUE(has(calls, std::string("SetTime(") + c.time + ")"));
  }
}

TEST_F(WinFaxProvider, CoverPageChoicesReachWinFaxAsDocumented) {
  // No cover page: WinFax is told not to use one and gets no cover text.
  ComPtr<faxw::IFaxDoc> plain = faxDocument(*winFax, document());
  std::vector<std::string> calls = sendAndReadCalls(*plain);
  EXPECT_TRUE(has(calls, "SetUseCover(0)"));
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.starts_with("SetCoverText"); }));
  fs::remove_all(faxSpoolDir());

  // The quick cover page with an empty text and a recipient without a first name.
  ComPtr<faxw::IFaxDoc> quick = faxDocument(*winFax, document());
  ASSERT_EQ(quick->put_CoverPage(coverPage(0).get()), S_OK);
  putText(*quick, &faxw::IFaxDoc::put_RecipientFirstName, u"");
  calls = sendAndReadCalls(*quick);
  EXPECT_TRUE(has(calls, "SetCoverText( )"));
  EXPECT_TRUE(has(calls, "SetQuickCover(1)"));
  EXPECT_TRUE(has(calls, "SetTo(Lee)"));
}

TEST_F(WinFaxProvider, CoverPageListStartsWithTheQuickCoverPage) {
  ComPtr<faxw::IFaxCoverPages> pages;
  ASSERT_EQ(winFax->get_CoverPages(pages.put()), S_OK);
  LONG count = 0;
  VARIANT_BOOL sortable = VARIANT_FALSE;
  ASSERT_EQ(pages->get_Count(&count), S_OK);
  ASSERT_EQ(pages->get_Sortable(&sortable), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(sortable, VARIANT_TRUE);
  const char16_t* identifiers[] = {u"0", u"1", u"2"};
  const char16_t* titles[] = {u"Quick Cover Page", u"a-urgent", u"b-plain"};
  for (LONG i = 0; i < count; ++i) {
    ComPtr<faxw::IFaxCoverPage> page = coverPage(i);
    Bstr identifier, title;
    page->get_Identifier(identifier.put());
    page->get_Title(title.put());
    EXPECT_EQ(identifier.str(), identifiers[i]);
    EXPECT_EQ(title.str(), titles[i]);
  }
  ComPtr<faxw::IFaxCoverPage> top, item;
  ASSERT_EQ(pages->get_Top(top.put()), S_OK);
  EXPECT_EQ(top.get(), coverPage(0).get());
  EXPECT_TRUE(FAILED(pages->get_Item(3, item.put())));
  EXPECT_EQ(item.get(), nullptr);
}

TEST_F(WinFaxProvider, FailuresCarryTheirFaxErrorNumbersAndTexts) {
  ComPtr<faxw::IFaxDoc> doc = faxDocument(*winFax, document());
  VARIANT_BOOL sent = VARIANT_TRUE;
  {
    qdx::test::ScopedEnv fail("QDX_FAX_STANDIN_FAIL", "Send:16");
    const FaxFailure failure = lastFailure(winFax->Send(doc.get(), &sent));
    EXPECT_EQ(failure.number, 525);
    EXPECT_EQ(failure.message, u"There was a WinFax error calling Send. Number too long..");
    EXPECT_EQ(sent, VARIANT_FALSE);
  }
  {
    qdx::test::ScopedEnv fail("QDX_FAX_STANDIN_FAIL", "SetTo");
    const FaxFailure failure = lastFailure(winFax->Send(doc.get(), &sent));
    EXPECT_EQ(failure.number, 525);
    EXPECT_EQ(failure.message, u"There was a WinFax error calling SetTo.");
  }
  ComPtr<faxw::IFaxCoverPage> page = coverPage(1);
  Bstr notANumber(u"first");
  page->put_Identifier(notANumber.get());
  ASSERT_EQ(doc->put_CoverPage(page.get()), S_OK);
  FaxFailure failure = lastFailure(winFax->Send(doc.get(), &sent));
  EXPECT_EQ(failure.number, 523);
  EXPECT_EQ(failure.message,
            u"The WinFax cover page \"a-urgent\" was not found in the WinFax cover page database.");
  EXPECT_TRUE(jobs().empty());

  ComPtr<faxw::IFaxDoc> none;
  Bstr blank(u"  ");
  failure = lastFailure(winFax->CreateDocument(blank.get(), none.put()));
  EXPECT_EQ(failure.number, 515);
  EXPECT_EQ(failure.message,
            u"The FileName was not defined in the CreateDocument method of the Fax Provider.");
  Bstr missing(u"/no/such file.pdf");
  failure = lastFailure(winFax->CreateDocument(missing.get(), none.put()));
  EXPECT_EQ(failure.number, 515);
  EXPECT_EQ(failure.message,
            u"The FileName \"/no/such file.pdf\", defined in the CreateDocument method of the Fax "
            u"Provider, could not be found.");
}

}  // namespace
}  // namespace qdx::fax::test
