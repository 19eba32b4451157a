// The modal web dialog in a real browser on `qdxwebserver --pages`: the login headers
// reach the dialog's own URL only, also when it redirects to another server, the
// dialog's cookie is visible to the page, and only the dialog's own page returns a
// text and closes the dialog.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineView>

#include "engine/host/params.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "shared/scrambler.h"
#include "tests/common/raw_http_server.h"
#include "tests/common/test_support.h"
#include "tests/platform/browser/browser_app.h"
#include "ui/frontend/browser/web_dialog.h"

namespace qdx {
namespace {

class WebDialogServerTest : public testing::Test {
 protected:
  WebDialogServerTest() : m_pages(test::makeTempDir("pages")) {
    test::browserApplication();
    test::writeFile(m_pages / "answer.html",
                    "<html><head><title>Answer</title></head><body><script>"
                    "const dialog = window.external.QdxModalDialog;"
                    "dialog.SetReturnValue('from the page');"
                    "dialog.CloseDialog(1);</script></body></html>");
    m_server = std::make_unique<test::PageServer>(m_pages);
  }
  void TearDown() override { SetWebDialogRunner(nullptr); }

  static ComPtr<engine::TParams> params() {
    auto bag = makeObject<engine::TParams>();
    for (const char16_t* name : {u"Error", u"Result", u"Success"}) {
      ComPtr<enginew::IParam> added;
      bag->AddNameValuePair(Bstr(name).get(), Variant(), added.put());
    }
    return bag;
  }
  static Variant value(engine::TParams* bag, const char16_t* name) {
    return LateBound(Variant(static_cast<IDispatch*>(bag)))
        .object(u"Find", {Variant(name)})
        .get(u"Value");
  }

  // The text of the page at url once the dialog's browser shows it.
  static QString pageText(TWebDialog& form, const QString& url, const QString& expression) {
    QString text;
    bool answered = false;
    test::serveUntil([&] {
      if (form.Browser()->url().toString() != url) return false;
      answered = false;
      form.Browser()->page()->runJavaScript(
          "document.readyState === 'complete' ? " + expression + " : null", [&](const QVariant& v) {
            text = v.isNull() ? QString() : v.toString();
            answered = true;
          });
      test::serveUntil([&] { return answered; });
      return !text.isEmpty();
    });
    return text;
  }

  // The host's login cookie ".qdxauth" holding "ticket-1", and one that is not forwarded.
  static TCookies loginCookies() {
    TCookies cookies;
    TCookie& auth = cookies.Add();
    auth.Name = u".qdxauth";
    const std::string scrambled = CryptString("ticket-1", cookieScramblerKey(), true);
    auth.Value = WideString(scrambled.begin(), scrambled.end());
    TCookie& other = cookies.Add();
    other.Name = u"unrelated";
    other.Value = u"no";
    return cookies;
  }

  std::filesystem::path m_pages;
  std::unique_ptr<test::PageServer> m_server;
};

TEST_F(WebDialogServerTest, LoginHeadersGoToTheDialogUrlOnly) {
  ASSERT_NE(m_server->port(), 0);
  const TCookies cookies = loginCookies();
  const QString dialogUrl = m_server->url("/echo/dialog");
  const QString otherUrl = m_server->url("/echo/other");
  QString atDialog, atOther, cookieText;
  SetWebDialogRunner([&](TWebDialog& form) {
    form.CreateBrowser();
    form.show();
    atDialog = pageText(form, dialogUrl, "document.body.innerText");
    form.Browser()->load(QUrl(otherUrl));
    atOther = pageText(form, otherUrl, "document.body.innerText");
    test::serveUntil([&] {
      cookieText = pageText(form, otherUrl, "'cookies:' + document.cookie");
      return cookieText.contains(".QDXModalDialogInfo=");
    });
    form.close();
  });
  auto bag = params();
  EXPECT_EQ(ShowModalDialog(cookies, dialogUrl.toStdU16String(), 600, 400,
                            Variant(static_cast<IDispatch*>(bag.get()))),
            2);
  EXPECT_TRUE(atDialog.contains("X-Torvale-Quendrel-Request: Torvale Quendrel Mail Merge"))
      << atDialog.toStdString();
  EXPECT_TRUE(atDialog.contains("X-Torvale-Quendrel-Cookies: .qdxauth=ticket-1;"))
      << atDialog.toStdString();
  EXPECT_FALSE(atDialog.contains("unrelated"));
  EXPECT_FALSE(atOther.isEmpty());
  EXPECT_FALSE(atOther.contains("X-Torvale-Quendrel")) << atOther.toStdString();
  EXPECT_TRUE(cookieText.contains(".QDXModalDialogInfo=")) << cookieText.toStdString();
}

TEST_F(WebDialogServerTest, NoCookiesNoHeadersAndNoDialogCookie) {
  const QString dialogUrl = m_server->url("/echo/dialog");
  QString atDialog, cookieText;
  SetWebDialogRunner([&](TWebDialog& form) {
    form.CreateBrowser();
    form.show();
    atDialog = pageText(form, dialogUrl, "document.body.innerText");
    cookieText = pageText(form, dialogUrl, "'cookies:' + document.cookie");
    form.close();
  });
  auto bag = params();
  ShowModalDialog(TCookies(), dialogUrl.toStdU16String(), 600, 400,
                  Variant(static_cast<IDispatch*>(bag.get())));
  EXPECT_FALSE(atDialog.isEmpty());
  EXPECT_FALSE(atDialog.contains("X-Torvale-Quendrel")) << atDialog.toStdString();
  EXPECT_EQ(cookieText, "cookies:");
}

TEST_F(WebDialogServerTest, PageReturnsItsTextAndClosesWithOne) {
  auto bag = params();
  // The dialog is shown as the user would see it; the page closes it.
  EXPECT_EQ(ShowModalDialog(TCookies(), m_server->url("/pages/answer.html").toStdU16String(), 600,
                            400, Variant(static_cast<IDispatch*>(bag.get()))),
            1);
  EXPECT_EQ(value(bag.get(), u"Result").toString(), u"from the page");
  EXPECT_TRUE(value(bag.get(), u"Success").toBool());
}

TEST_F(WebDialogServerTest, LoginHeadersStayWithTheDialogsServerAcrossARedirect) {
  test::RawHttpServer other({test::RawHttpServer::answer("200 OK", "Content-Type: text/html\r\n",
                                                         "<html><body>landed</body></html>")});
  const std::string landing = "http://localhost:" + std::to_string(other.port()) + "/landing";
  test::RawHttpServer crm(
      {test::RawHttpServer::answer("302 Found", "Location: " + landing + "\r\n", "")});
  SetWebDialogRunner([&](TWebDialog& form) {
    form.CreateBrowser();
    form.show();
    test::serveUntil([&] {
      return form.Browser()->url().toString().toStdString() == landing && !other.requests().empty();
    });
    form.close();
  });
  auto bag = params();
  ShowModalDialog(loginCookies(), QString::fromStdString(crm.url("/dialog")).toStdU16String(), 600,
                  400, Variant(static_cast<IDispatch*>(bag.get())));
  ASSERT_FALSE(crm.requests().empty());
  EXPECT_NE(crm.requests().front().find("X-Torvale-Quendrel-Cookies: .qdxauth=ticket-1;"),
            std::string::npos)
      << crm.requests().front();
  ASSERT_FALSE(other.requests().empty());
  for (const std::string& request : other.requests()) {
    EXPECT_EQ(request.find("X-Torvale-Quendrel"), std::string::npos) << request;
    EXPECT_EQ(request.find("ticket-1"), std::string::npos) << request;
  }
}

TEST_F(WebDialogServerTest, OnlyTheDialogsOwnPageSetsTheResultOrClosesIt) {
  test::writeFile(m_pages / "dialog.html",
                  "<html><body><script>(async () => {"
                  "  await window.external.QdxModalDialog.SetReturnValue('from the dialog');"
                  "  document.title = 'Dialog';"
                  "})();</script></body></html>");
  test::writeFile(m_pages / "intruder.html",
                  "<html><body><script>(async () => {"
                  "  let outcome = 'blocked';"
                  "  try {"
                  "    const dialog = window.external.QdxModalDialog;"
                  "    await dialog.SetReturnValue('forged');"
                  "    await dialog.CloseDialog(7);"
                  "    outcome = 'reached';"
                  "  } catch (e) {}"
                  "  document.title = 'tried: ' + outcome;"
                  "})();</script></body></html>");
  const QString dialogUrl = m_server->url("/pages/dialog.html");
  std::vector<QString> outcomes;
  SetWebDialogRunner([&](TWebDialog& form) {
    form.CreateBrowser();
    form.show();
    pageText(form, dialogUrl, "document.title");
    // Another page of the same server, then one of another host.
    for (const QString& url : {m_server->url("/pages/intruder.html"),
                               m_server->url("/pages/intruder.html", "localhost")}) {
      form.Browser()->load(QUrl(url));
      outcomes.push_back(
          pageText(form, url, "document.title.startsWith('tried') ? document.title : ''"));
    }
    form.close();
  });
  auto bag = params();
  EXPECT_EQ(ShowModalDialog(TCookies(), dialogUrl.toStdU16String(), 600, 400,
                            Variant(static_cast<IDispatch*>(bag.get()))),
            2);
  EXPECT_EQ(outcomes, (std::vector<QString>{"tried: blocked", "tried: blocked"}));
  EXPECT_EQ(value(bag.get(), u"Result").toString(), u"from the dialog");
}

}  // namespace
}  // namespace qdx
