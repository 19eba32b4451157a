// The browser helper in qdxbrowser's window on `qdxwebserver --pages`: a page of the
// web client's origin finds window.qdxmm after loading and a new object after the next
// navigation; a page of another origin, before or after, and a frame of another origin
// inside the web client's page find nothing.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include "platform/browser/browser_frame.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"
#include "tests/platform/browser/browser_app.h"
#include "ui/frontend/browser/bho_shell_host.h"
#include "ui/frontend/browser/qdx_browser_helper.h"

namespace qdx {
namespace {

constexpr char16_t kOriginsKey[] = u"Software\\Quendrel\\MailMerge";

// A root object that tells which one it is: `serial` counts the objects made.
class SerialObject final : public ComObject<IDispatch> {
 public:
  explicit SerialObject(int serial) : m_serial(serial) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1 || std::u16string(names[0]) != u"serial") return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (result) Variant(m_serial).detach(result);
    return S_OK;
  }

 private:
  const int m_serial;
};

int g_serial = 0;
ComPtr<IDispatch> makeSerial(TQuendrelBrowserHelperObject&) {
  return ComPtr<IDispatch>(makeObject<SerialObject>(++g_serial).get());
}

class BrowserHelperPageTest : public testing::Test {
 protected:
  BrowserHelperPageTest() : m_pages(test::makeTempDir("pages")) {
    test::browserApplication();
    test::writeFile(m_pages / "a.html", "<html><body>a</body></html>");
    test::writeFile(m_pages / "b.html", "<html><body>b</body></html>");
    test::writeFile(m_pages / "framed.html",
                    "<html><body><script>"
                    "window.addEventListener('message', e => { window.frameSaw = e.data; });"
                    "const frame = document.createElement('iframe');"
                    "frame.src = 'http://localhost:' + location.port + '/pages/frame.html';"
                    "document.body.appendChild(frame);</script></body></html>");
    test::writeFile(m_pages / "frame.html",
                    "<html><body><script>"
                    "setTimeout(() => parent.postMessage(typeof window.qdxmm, '*'), 500);"
                    "</script></body></html>");
    m_server = std::make_unique<test::PageServer>(m_pages);
    static bool started = [] {
      RegisterBrowserHelperFactory();
      return true;
    }();
    (void)started;
    BhoShellStart(kHostInternetExplorer);
    SetPageObjectCreator(&makeSerial);
    g_serial = 0;
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kOriginsKey)
        .writeString(u"WebClientOrigins",
                     QString("http://127.0.0.1:%1").arg(m_server->port()).toStdU16String());
    m_frame = std::make_unique<TBrowserFrame>();
    m_frame->show();  // a hidden page's timers are throttled
    m_helper = TQuendrelComObject::Create<TQuendrelBrowserHelperObject>(
        TQuendrelBrowserHelperObject::Class());
    EXPECT_EQ(m_frame->AddHelper(m_helper.get()), S_OK);
  }
  ~BrowserHelperPageTest() override {
    m_frame.reset();
    m_helper.reset();
    BhoShellStop();
    RegKey::openOrThrow(HKEY_LOCAL_MACHINE, kOriginsKey, KEY_ALL_ACCESS)
        .deleteValue(u"WebClientOrigins");
  }

  void open(const QString& url) {
    QEventLoop loop;
    bool ok = false;
    auto connection =
        QObject::connect(m_frame->Page(), &QWebEnginePage::loadFinished, [&](bool done) {
          ok = done;
          loop.quit();
        });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    m_frame->Navigate(QUrl(url));
    loop.exec();
    QObject::disconnect(connection);
    ASSERT_TRUE(ok) << url.toStdString();
  }
  std::string run(const QString& body) { return test::runScript(*m_frame->Page(), body); }
  // The page's window.qdxmm serial once it is there, "none" when it stays away 2 s.
  std::string serial() {
    return run(
        "const end = Date.now() + 2000;"
        "while (Date.now() < end && window.qdxmm === undefined)"
        "  await new Promise(r => setTimeout(r, 50));"
        "return window.qdxmm === undefined ? 'none' : await window.qdxmm.serial;");
  }

  std::filesystem::path m_pages;
  std::unique_ptr<test::PageServer> m_server;
  std::unique_ptr<TBrowserFrame> m_frame;
  ComPtr<TQuendrelBrowserHelperObject> m_helper;
};

TEST_F(BrowserHelperPageTest, WebClientPageFindsTheObjectAndANewOneAfterNavigating) {
  ASSERT_NE(m_server->port(), 0);
  open(m_server->url("/pages/a.html"));
  const std::string first = serial();
  ASSERT_NE(first, "none");
  ASSERT_NE(first.front(), '!') << first;
  open(m_server->url("/pages/b.html"));
  const std::string second = serial();
  ASSERT_NE(second, "none");
  EXPECT_GT(std::stoi(second), std::stoi(first));
  // The page's object is the helper's current one.
  EXPECT_EQ(std::stoi(run("return await window.qdxmm.serial;")), g_serial);
}

TEST_F(BrowserHelperPageTest, OtherOriginsAndTheirFramesFindNothing) {
  ASSERT_NE(m_server->port(), 0);
  open(m_server->url("/pages/a.html", "localhost"));
  EXPECT_EQ(serial(), "none");
  const int madeForForeign = g_serial;

  open(m_server->url("/pages/framed.html"));
  EXPECT_NE(serial(), "none");
  EXPECT_EQ(run("for (let k = 0; k < 100 && window.frameSaw === undefined; ++k)"
                "  await new Promise(r => setTimeout(r, 50));"
                "return window.frameSaw;"),
            "undefined");

  // From the web client to another origin: the object does not follow.
  open(m_server->url("/pages/b.html", "localhost"));
  EXPECT_EQ(serial(), "none");
  EXPECT_EQ(madeForForeign, 0);
}

}  // namespace
}  // namespace qdx
