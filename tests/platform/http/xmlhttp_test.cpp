#include "platform/http/xmlhttp.h"

#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "platform/http/html_text.h"
#include "tests/common/raw_http_server.h"

namespace qdx::http {
namespace {

using test::RawHttpServer;

std::u16string wide(const std::string& text) {
  return utf8ToUtf16(text);
}

TEST(XMLHTTPRequest, PostsTheBodyAndReadsTheAnswerUndecoded) {
  RawHttpServer server({RawHttpServer::answer(
      "201 Created",
      "Set-Cookie: a=1; path=/\r\nContent-Encoding: gzip\r\nX-Two: x\r\nX-Two: y\r\n", "raw\x01")});
  XMLHTTPRequest request;
  EXPECT_THROW(request.status(), EOleSysError);
  request.open(u"POST", wide(server.url("/page")));
  request.setRequestHeader(u"Content-Type", u"application/x-zip-compressed");
  std::vector<std::uint8_t> body{'P', 'K', 0, 1};
  request.send(body);
  EXPECT_EQ(request.status(), 201);
  EXPECT_EQ(request.statusText(), u"Created");
  EXPECT_EQ(request.getResponseHeader(u"content-encoding"), u"gzip");
  EXPECT_EQ(request.getResponseHeader(u"X-Two"), u"x, y");
  EXPECT_NE(request.getAllResponseHeaders().find(u"Set-Cookie: a=1; path=/\r\n"),
            std::u16string::npos);
  EXPECT_EQ(request.responseBytes(), (std::vector<std::uint8_t>{'r', 'a', 'w', 1}));
  Variant variant = request.responseBody();
  EXPECT_EQ(variant.vt, VT_ARRAY | VT_UI1);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("POST /page HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(seen[0].find("Content-Type: application/x-zip-compressed\r\n"), std::string::npos);
  EXPECT_EQ(seen[0].find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(RawHttpServer::bodyOf(seen[0]), std::string("PK\0\1", 4));
}

TEST(XMLHTTPRequest, GarbageIsAnInvalidServerResponse) {
  RawHttpServer server({"this is not HTTP at all\r\n\r\n"});
  XMLHTTPRequest request;
  request.open(u"POST", wide(server.url("/")));
  try {
    request.send();
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x80072F78));
  }
}

TEST(XMLHTTPRequest, ConnectionFailuresHaveInternetCodes) {
  int port;
  {
    RawHttpServer closed({});
    port = closed.port();
  }
  XMLHTTPRequest request;
  request.open(u"POST", wide("http://127.0.0.1:" + std::to_string(port) + "/"));
  try {
    request.send();
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), kErrorCannotConnect);
  }
  try {
    request.open(u"POST", u"ftp://127.0.0.1/");
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), kErrorUnrecognizedScheme);
  }
}

TEST(XMLHTTPRequest, RefusesHeadersThatWouldSplitTheRequest) {
  XMLHTTPRequest request;
  EXPECT_THROW(request.setRequestHeader(u"A", u"b"), EOleSysError);  // not open
  request.open(u"POST", u"http://127.0.0.1:1/");
  EXPECT_THROW(request.setRequestHeader(u"A", u"b\r\nEvil: 1"), EOleSysError);
  EXPECT_THROW(request.setRequestHeader(u"A: B", u"c"), EOleSysError);
  EXPECT_THROW(request.open(u"POST", u"http://127.0.0.1:1/", true), EOleSysError);
}

TEST(HtmlToPlainText, GivesTheBodyTextTrimmed) {
  struct Case {
    const char16_t* html;
    const char16_t* text;
  } cases[] = {
      {u"<html><head><title>T</title><style>p{}</style></head><body>  <p>Key  not\nfound</p> "
       u"</body></html>",
       u"Key not found"},
      {u"<p>one</p><p>two<br>three</p><script>x()</script>", u"one\r\ntwo\r\nthree"},
      {u"plain &amp; simple", u"plain & simple"},
      {u"", u""},
      {u"<html><body>   </body></html>", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToPlainText(c.html), c.text) << utf16ToUtf8(c.html);
}

}  // namespace
}  // namespace qdx::http
