// The modal web dialog without a browser: which URLs share the dialog's host and path,
// what ShowModalDialog reports in Params with the dialog's runner replaced, the
// dialog's least size and the window.external object.
#include "ui/frontend/browser/web_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "engine/host/params.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/ole_error.h"

namespace qdx {
namespace {

class WebDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_frontend_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void TearDown() override { SetWebDialogRunner(nullptr); }

  // A Params bag as the host hands it in, with stale values the call must reset.
  static ComPtr<engine::TParams> params() {
    auto bag = makeObject<engine::TParams>();
    for (const char16_t* name : {u"Error", u"Result", u"Success"}) {
      ComPtr<enginew::IParam> added;
      Variant stale(u"stale");
      bag->AddNameValuePair(Bstr(name).get(), stale, added.put());
    }
    return bag;
  }
  static Variant value(engine::TParams* bag, const char16_t* name) {
    return LateBound(Variant(static_cast<IDispatch*>(bag)))
        .object(u"Find", {Variant(name)})
        .get(u"Value");
  }
};

TEST_F(WebDialogTest, SameHostAndPathComparesSchemeHostPortAndPath) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://crm.example/web/dialog.aspx", "http://crm.example/web/dialog.aspx", true},
      {"http://CRM.Example/Web/Dialog.aspx", "http://crm.example/web/dialog.aspx", true},
      {"http://crm.example/web/dialog.aspx?id=1", "http://crm.example/web/dialog.aspx", true},
      {"http://crm.example/web/other.aspx", "http://crm.example/web/dialog.aspx", false},
      {"http://evil.example/web/dialog.aspx", "http://crm.example/web/dialog.aspx", false},
      {"https://crm.example/web/dialog.aspx", "http://crm.example/web/dialog.aspx", false},
      {"http://crm.example:8080/web/dialog.aspx", "http://crm.example/web/dialog.aspx", false},
      {"HTTP://crm.example:80/web/dialog.aspx", "http://crm.example:80/web/dialog.aspx", true},
      // A default port written out is the same server; another one is not.
      {"http://crm:80/x", "http://crm/x", true},
      {"https://crm/x", "https://crm:443/x", true},
      {"https://crm:80/x", "https://crm/x", false},
      {"http://crm:443/x", "https://crm/x", false},
      {"http://crm", "http://crm/", true},
      {"http://crm/x/", "http://crm/x", false},
      {"not a url", "http://crm.example/web/dialog.aspx", false},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameHostAndPath(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(WebDialogTest, ParamsReportWhatThePageAnswered) {
  struct Case {
    const char16_t* url;
    bool shown;
  };
  const Case cases[] = {
      {u"hTTp://crm.example/dialog.html", true},
      {u"https://crm.example/dialog.html", true},
      {u"ftp://crm.example/dialog.html", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    int runs = 0;
    SetWebDialogRunner([&](TWebDialog& form) {
      ++runs;
      EXPECT_EQ(form.Browser(), nullptr);
      // As page script would: through the object's dispatch interface.
      LateBound dialog(Variant(static_cast<IDispatch*>(&form.ModalDialog())));
      dialog.call(u"SetReturnValue", {Variant(u"typed text")});
      dialog.call(u"CloseDialog", {Variant(1)});
    });
    auto bag = params();
    const LONG result =
        ShowModalDialog(TCookies(), c.url, 600, 400, Variant(static_cast<IDispatch*>(bag.get())));
    EXPECT_EQ(runs, c.shown ? 1 : 0);
    EXPECT_EQ(value(bag.get(), u"Error").toString(), u"");
    if (c.shown) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(value(bag.get(), u"Result").toString(), u"typed text");
      EXPECT_TRUE(value(bag.get(), u"Success").toBool());
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(value(bag.get(), u"Result").toString(), kInvalidModalDialogUrl);
      EXPECT_FALSE(value(bag.get(), u"Success").toBool());
    }
  }
}

TEST_F(WebDialogTest, AParamsBagWithoutItsValuesIsAnError) {
  int runs = 0;
  SetWebDialogRunner([&](TWebDialog& form) {
    ++runs;
    form.ModalDialog().CloseDialog(1);
  });
  // No bag, or a bag without "Result": the failure cannot be reported there.
  for (const Variant& none : {Variant(), Variant(u"not a bag")}) {
    try {
      ShowModalDialog(TCookies(), u"http://crm.example/", 300, 200, none);
      ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x80040202));
      EXPECT_STREQ(e.what(), "The parameter name 'Result' could not be located.");
    }
  }
  auto noResult = makeObject<engine::TParams>();
  ComPtr<enginew::IParam> added;
  noResult->AddNameValuePair(Bstr(u"Error").get(), Variant(), added.put());
  EXPECT_THROW(ShowModalDialog(TCookies(), u"http://crm.example/", 300, 200,
                               Variant(static_cast<IDispatch*>(noResult.get()))),
               EOleSysError);
  // A bag without "Error": the message goes into "Result" and nothing is shown.
  auto noError = makeObject<engine::TParams>();
  for (const char16_t* name : {u"Result", u"Success"})
    noError->AddNameValuePair(Bstr(name).get(), Variant(), added.put());
  EXPECT_EQ(ShowModalDialog(TCookies(), u"http://crm.example/", 300, 200,
                            Variant(static_cast<IDispatch*>(noError.get()))),
            0);
  EXPECT_EQ(value(noError.get(), u"Result").toString(),
            u"The parameter name 'Error' could not be located.");
  EXPECT_FALSE(value(noError.get(), u"Success").toBool());
  EXPECT_EQ(runs, 0);
}

TEST_F(WebDialogTest, CloseButtonGivesTwoAndKeepsTheLastValue) {
  SetWebDialogRunner([](TWebDialog& form) {
    form.ModalDialog().SetReturnValue(Bstr(u"kept").get());
    form.show();
    form.close();
  });
  auto bag = params();
  EXPECT_EQ(ShowModalDialog(TCookies(), u"http://crm.example/", 300, 200,
                            Variant(static_cast<IDispatch*>(bag.get()))),
            2);
  EXPECT_EQ(value(bag.get(), u"Result").toString(), u"kept");
  EXPECT_TRUE(value(bag.get(), u"Success").toBool());
}

TEST_F(WebDialogTest, ClientAreaIsAtLeastHundredByHundred) {
  QSize client;
  SetWebDialogRunner([&](TWebDialog& form) { client = form.size(); });
  auto bag = params();
  ShowModalDialog(TCookies(), u"http://crm.example/", 50, 20,
                  Variant(static_cast<IDispatch*>(bag.get())));
  EXPECT_EQ(client, QSize(100, 100));
  ShowModalDialog(TCookies(), u"http://crm.example/", 640, 20,
                  Variant(static_cast<IDispatch*>(bag.get())));
  EXPECT_EQ(client, QSize(640, 100));
}

TEST_F(WebDialogTest, BrowserExternalAnswersItsNamesOnly) {
  auto external = makeObject<TBrowserExternal>();
  auto first = makeObject<TModalDialog>();
  int created = 0;
  external->AddObject(u"Other", nullptr, nullptr);
  EXPECT_EQ(external->AddObject(u"QdxModalDialog", nullptr,
                                [&] {
                                  ++created;
                                  return ComPtr<IDispatch>(first.get());
                                }),
            1);
  DISPID id = -1;
  std::u16string name = u"qdxmodaldialog";
  LPOLESTR names[] = {name.data(), name.data()};
  EXPECT_EQ(external->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  DISPID ids[2];
  EXPECT_EQ(external->GetIDsOfNames(GUID_NULL, names, 2, 0, ids), E_INVALIDARG);
  std::u16string unknown = u"Missing";
  LPOLESTR missing[] = {unknown.data()};
  EXPECT_EQ(external->GetIDsOfNames(GUID_NULL, missing, 1, 0, &id), DISP_E_UNKNOWNNAME);

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  EXPECT_EQ(
      external->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, result.put(), nullptr, nullptr),
      E_INVALIDARG);
  EXPECT_EQ(external->Invoke(2, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.put(), nullptr,
                             nullptr),
            DISP_E_MEMBERNOTFOUND);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(external->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.put(), nullptr,
                               nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
  }
  EXPECT_EQ(created, 1);
  UINT count = 9;
  EXPECT_EQ(external->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(WebDialogTest, ModulePathEncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(UrlEncodeModulePath("/usr/lib/QDX MMGUIW.so"), "%2Fusr%2Flib%2FQDX%20MMGUIW.so");
  EXPECT_EQ(UrlEncodeModulePath("a-b_c.D9~"), "a-b_c.D9%7E");
}

}  // namespace
}  // namespace qdx
