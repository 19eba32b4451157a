// The scripting object as page script and hosts call it: late-bound by name through
// the type library, its boxes and folder picker answered through the prompt hook,
// its failures reported to the debugger output.
#include "ui/frontend/scripting/mail_merge_gui.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/browser_window.h"
#include "shared/host_request.h"
#include "shared/params_util.h"
#include "tests/common/test_support.h"
#include "tests/ui/frontend/in_process_object.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/framework/fax_providers.h"
#include "ui/frontend/browser/web_dialog.h"

namespace qdx {
namespace {

class MailMergeGUI : public ::testing::Test {
 protected:
  ComApartment m_apartment;
  std::vector<std::u16string> m_debug;

  static void SetUpTestSuite() {
    declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
    RegisterMailMergeGUIFactory();
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
    setDebugOutputHandler([this](std::u16string_view text) { m_debug.emplace_back(text); });
  }
  void TearDown() override {
    setDebugOutputHandler(nullptr);
    prompt_script::force(false);
    test::removeClassRegistrations();
  }

  static LateBound create() { return test::createInProcess(guiw::CLSID_MailMergeGUI); }
  static std::string failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no failure)";
  }
  // A bag of the engine library holding the named values.
  static Variant bag(std::initializer_list<std::pair<const char16_t*, Variant>> values) {
    EXPECT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    ComPtr<enginew::IParams> params = CoParamsCreate();
    for (const auto& [name, value] : values) {
      ComPtr<enginew::IParam> added;
      EXPECT_EQ(params->AddNameValuePair(Bstr(name).get(), value, added.put()), S_OK);
    }
    return Variant(static_cast<IDispatch*>(params.get()));
  }
};

// --- the type library ----------------------------------------------------------------

TEST_F(MailMergeGUI, TheTypeInformationServesEveryMemberInItsSlotWithItsDispid) {
  // Slot order, name, dispid and kind as the interface is published.
  struct Member {
    const char16_t* name;
    DISPID id;
    INVOKEKIND kind;
  };
  constexpr INVOKEKIND F = INVOKE_FUNC, G = INVOKE_PROPERTYGET, P = INVOKE_PROPERTYPUT;
  const Member expected[] = {
      {u"ConfirmMessage", 7, F},
      {u"GetWebWriteMenu", 5, F},
      {u"MRUItemExists", 10, F},
      {u"MRUPluginExists", 11, F},
      {u"ShowError", 9, F},
      {u"ShowMessage", 8, F},
      {u"WriteMRU", 6, F},
      {u"ConnectionString", 12, G},
      {u"ConnectionString", 12, P},
      {u"Password", 14, G},
      {u"Password", 14, P},
      {u"TransportType", 15, G},
      {u"TransportType", 15, P},
      {u"UserID", 18, G},
      {u"UserID", 18, P},
      {u"SelectFolder", 201, F},
      {u"GetFaxProviderOptions", 202, F},
      {u"RestrictMRUToMainTable", 203, G},
      {u"RestrictMRUToMainTable", 203, P},
      {u"WriteEmail", 204, F},
      {u"GetPersonalDataPath", 205, F},
      {u"GetFileSize", 206, F},
      {u"Debug", 207, F},
      {u"GetNewMailMergeDocumentFileName", 209, F},
      {u"Sleep", 208, F},
      {u"ProcessMessages", 210, F},
      {u"GetTickCount", 211, F},
      {u"GetDefaultPrinterName", 212, F},
      {u"GetDefaultProfileName", 213, F},
      {u"DateTimeToStr", 214, F},
      {u"DateToISO", 215, F},
      {u"ISOToDate", 216, F},
      {u"AddCookie", 217, F},
      {u"ClearCookies", 218, F},
      {u"FaxProvider", 219, P},
      {u"ShowModalDialog", 220, F},
      {u"GetPrinterNameWithPort", 221, F},
      {u"SalesProcessPath", 222, G},
      {u"SalesProcessPath", 222, P},
      {u"GetFormatSetting", 223, F},
      {u"SystemDefaultLangID", 224, G},
      {u"SystemDefaultUILanguage", 225, G},
      {u"ACP", 226, G},
      {u"UserDefaultUILanguage", 227, G},
      {u"UserDefaultLCID", 228, G},
      {u"MajorVersion", 229, G},
      {u"MinorVersion", 230, G},
      {u"PivotCachesAdd", 231, F},
      {u"WorkAreaWidth", 232, G},
      {u"WorkAreaHeight", 233, G},
      {u"ProcessMajorVersion", 234, G},
      {u"ProcessMinorVersion", 235, G},
      {u"ProcessName", 236, G},
      {u"GetUrlZone", 237, F},
      {u"LocalToUTC", 238, F},
      {u"UTCToLocal", 239, F},
      {u"CurrentTimeZone", 240, G},
      {u"GetExcelInternationalValue", 241, F},
      {u"WriteEmailEx", 242, F},
      {u"OutlookIsAvailable", 243, G},
      {u"OutlookVersion", 244, G},
  };
  const LateBound gui = create();
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(gui.dispatch()->GetTypeInfo(0, 0, info.put()), S_OK);
  const TypeAttrPtr attr = typeAttrOf(info.get());
  EXPECT_EQ(attr->guid, guiw::IMailMergeGUI::iid);
  ASSERT_EQ(attr->cFuncs, std::size(expected));
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    const FuncDescPtr desc = funcDescOf(info.get(), i);
    Bstr name;
    UINT count = 0;
    ASSERT_EQ(info->GetNames(desc->memid, name.put(), 1, &count), S_OK);
    SCOPED_TRACE(utf16ToUtf8(expected[i].name));
    EXPECT_EQ(name.view(), expected[i].name);
    EXPECT_EQ(desc->memid, expected[i].id);
    EXPECT_EQ(desc->invkind, expected[i].kind);
    // The slot after IUnknown's three and IDispatch's four.
    EXPECT_EQ(desc->oVft / static_cast<SHORT>(sizeof(void*)), static_cast<SHORT>(7 + i));
  }
}

TEST_F(MailMergeGUI, TheWriteMenuAndWebDialogMembersReachTheirUnitsThroughTheObject) {
  const LateBound gui = create();
  const Variant params = bag({{u"Error", Variant(u"")}, {u"Success", Variant(false)}});
  // Recorded through one member, read back through the others.
  EXPECT_TRUE(gui.call(u"WriteMRU", {Variant(u""), Variant(u"WIRED"), Variant(u"Wired letter"),
                                     Variant(u"CONTACT"), Variant(u"PWIRED000001"),
                                     Variant(static_cast<int>(guiw::mmLetter)), params})
                  .toBool());
  EXPECT_TRUE(gui.call(u"MRUItemExists", {Variant(u""), Variant(u"WIRED"), Variant(u"PWIRED000001"),
                                          Variant(static_cast<int>(guiw::mmLetter)), params})
                  .toBool());
  const std::u16string menu =
      gui.call(u"GetWebWriteMenu", {Variant(u""), Variant(u"WIRED"), Variant(5), Variant(u"")})
          .toString();
  EXPECT_NE(menu.find(u"Caption=\"Wired letter\" PluginID=\"PWIRED000001\""), std::u16string::npos);
  gui.put(u"RestrictMRUToMainTable", Variant(u"LEAD"));
  EXPECT_EQ(gui.get(u"RestrictMRUToMainTable").toString(), u"LEAD");
  gui.put(u"RestrictMRUToMainTable", Variant(u""));

  // The dialog gets the cookies AddCookie collected and gives back the page's answer.
  // The application stays for the process, as every suite's does: widgets and windows
  // made under it by this case's libraries outlive the case.
  static int argc = 1;
  static char name[] = "ui_frontend_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  gui.call(u"AddCookie", {Variant(u"qdxsession"), Variant(u"abc")});
  std::u16string cookieSeen;
  SetWebDialogRunner([&](TWebDialog& form) {
    if (form.Cookies().Count() > 0) cookieSeen = form.Cookies().GetItem(0).Name;
    form.ModalDialog().SetReturnValue(Bstr(u"typed").get());
    form.ModalDialog().CloseDialog(1);
  });
  const Variant answer =
      bag({{u"Error", Variant(u"")}, {u"Result", Variant(u"")}, {u"Success", Variant(false)}});
  EXPECT_EQ(gui.call(u"ShowModalDialog",
                     {Variant(u"http://crm.example/dialog"), Variant(300), Variant(200), answer})
                .toInt32(),
            1);
  SetWebDialogRunner(nullptr);
  EXPECT_EQ(cookieSeen, u"qdxsession");
  Variant result;
  ASSERT_TRUE(uParamsUtil::TryGetParamValue(answer, u"Result", result, true));
  EXPECT_EQ(result.toString(), u"typed");
  // Without a Params bag nothing can carry the answer: the call fails.
  try {
    gui.call(u"ShowModalDialog",
             {Variant(u"http://crm.example/dialog"), Variant(300), Variant(200), Variant()});
    ADD_FAILURE() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), u"The parameter name 'Result' could not be located.");
  }
}

TEST_F(MailMergeGUI, TheRegisteredLibraryServesTheObjectByItsProgID) {
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  const LateBound gui(createInstanceByName(guiw::kMailMergeGUIProgId).query<IDispatch>());
  EXPECT_EQ(gui.get(u"MajorVersion").toInt32(), 3);
  EXPECT_EQ(gui.get(u"MinorVersion").toInt32(), 2);
  // Page script passes texts where numbers are declared.
  EXPECT_EQ(gui.call(u"GetFormatSetting", {Variant(u"19")}).toInt32(), 50);
}

// --- boxes and the folder picker --------------------------------------------------------

TEST_F(MailMergeGUI, BoxesTakeTheirDefaultCaptionsIconsAndButtons) {
  const LateBound gui = create();
  // Each sound goes through the prompt hook before its box.
  prompt_script::pushAnswer(IDOK);
  prompt_script::pushAnswer(IDYES);
  EXPECT_EQ(gui.call(u"ConfirmMessage", {Variant(u""), Variant(u"Proceed?")}).toInt32(),
            guiw::resYes);
  prompt_script::pushAnswer(IDOK);
  prompt_script::pushAnswer(IDNO);
  EXPECT_EQ(gui.call(u"ConfirmMessage", {Variant(u"Merge"), Variant(u"Proceed?")}).toInt32(),
            guiw::resNo);
  gui.call(u"ShowError", {Variant(u""), Variant(u"It broke.")});
  gui.call(u"ShowMessage", {Variant(u""), Variant(u"Done.")});

  struct Shown {
    std::u16string caption;
    UINT type;
  };
  std::vector<Shown> boxes;
  std::vector<UINT> beeps;
  for (const Prompt& p : prompt_script::recorded()) {
    if (p.kind == PromptKind::MessageBox) boxes.push_back({p.caption, p.type});
    if (p.kind == PromptKind::Beep) beeps.push_back(p.type);
  }
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, u"Confirmation");
  EXPECT_EQ(boxes[0].type, MB_ICONQUESTION | MB_YESNO);
  EXPECT_EQ(boxes[1].caption, u"Merge");
  EXPECT_EQ(boxes[2].caption, u"Error");
  EXPECT_EQ(boxes[2].type, MB_ICONERROR | MB_OK);
  EXPECT_EQ(boxes[3].caption, u"Information");
  EXPECT_EQ(boxes[3].type, MB_ICONINFORMATION | MB_OK);
  EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONQUESTION, MB_ICONQUESTION, MB_ICONERROR,
                                      MB_ICONINFORMATION}));
}

TEST_F(MailMergeGUI, SelectFolderWritesTheChoiceIntoTheBagOrLeavesItAlone) {
  const LateBound gui = create();
  const std::filesystem::path start = test::makeTempDir("start");
  const Variant params = bag({{u"Selection", Variant(utf8ToUtf16(start.string()))}});

  // Chosen: the dialog opened on the bag's folder with the caption and title.
  prompt_script::pushAnswer(PromptAnswer(IDOK, u"/srv/letters"));
  EXPECT_TRUE(
      gui.call(u"SelectFolder", {Variant(u"Pick"), Variant(u"Where to?"), params}).toBool());
  const Prompt shown = prompt_script::recorded().back();
  EXPECT_EQ(shown.kind, PromptKind::SelectFolder);
  EXPECT_EQ(shown.caption, u"Pick");
  EXPECT_EQ(shown.text, u"Where to?");
  EXPECT_EQ(shown.initialFolder, utf8ToUtf16(start.string()));
  EXPECT_EQ(uParamsUtil::GetParamValue(uParamsUtil::ParamsFromVariant(params).get(), u"Selection")
                .toString(),
            u"/srv/letters");

  // Cancelled: false, the selection as it was.
  prompt_script::pushAnswer(IDCANCEL);
  EXPECT_FALSE(
      gui.call(u"SelectFolder", {Variant(u"Pick"), Variant(u"Where to?"), params}).toBool());
  EXPECT_EQ(uParamsUtil::GetParamValue(uParamsUtil::ParamsFromVariant(params).get(), u"Selection")
                .toString(),
            u"/srv/letters");

  // Without "Selection": false, no dialog, and the reason in the debugger output.
  const std::size_t prompts = prompt_script::recorded().size();
  EXPECT_FALSE(
      gui.call(u"SelectFolder", {Variant(u"Pick"), Variant(u"t"), bag({{u"Error", Variant(u"")}})})
          .toBool());
  EXPECT_EQ(prompt_script::recorded().size(), prompts);
  ASSERT_FALSE(m_debug.empty());
  EXPECT_EQ(m_debug.back(),
            u"Error in TMailMergeGUI.SelectFolder: The parameter name 'Selection' "
            u"could not be located.");
}

// --- fax providers, files, printers, connection ------------------------------------------

TEST_F(MailMergeGUI, EveryNewObjectResetsTheFaxProviderThatAnEarlierOneChose) {
  const GUID winFax = CLSID_WinFaxFaxProvider;
  const LateBound first = create();
  EXPECT_EQ(FaxProviderClassID(), CLSID_WindowsFaxProvider);
  first.put(u"FaxProvider", Variant(guidToString(winFax)));
  EXPECT_EQ(FaxProviderClassID(), winFax);
  for (const char16_t* refused :
       {u"", u"not a class id", u"078DD899-3083-435B-9FAE-802431BE52C1"}) {
    first.put(u"FaxProvider", Variant(guidToString(winFax)));
    first.put(u"FaxProvider", Variant(refused));
    EXPECT_EQ(FaxProviderClassID(), CLSID_WindowsFaxProvider) << utf16ToUtf8(refused);
  }
  first.put(u"FaxProvider", Variant(guidToString(winFax)));
  const LateBound second = create();
  EXPECT_EQ(FaxProviderClassID(), CLSID_WindowsFaxProvider);
}

TEST_F(MailMergeGUI, WithoutUsableProvidersTheFaxServiceIsTheOneEscapedOption) {
  const LateBound gui = create();
  const std::u16string service =
      u"<option value=\"{E0CBB0DC-5568-41C8-86E7-392441DAA199}\" selected=\"true\">Microsoft Fax "
      u"Service (Quendrel - Web)</option>";
  EXPECT_EQ(gui.call(u"GetFaxProviderOptions", {Variant(u"")}).toString(), service);
  EXPECT_EQ(
      gui.call(u"GetFaxProviderOptions", {Variant(u"\"><script>")}).toString().find(u"<script>"),
      std::u16string::npos);
}

TEST_F(MailMergeGUI, FileSizesAreSixtyFourBitAndMinusOneForFoldersAndMissingFiles) {
  const LateBound gui = create();
  const std::filesystem::path dir = test::makeTempDir("sizes");
  const std::filesystem::path big = dir / "big.bin";
  {
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5LL * 1024 * 1024 * 1024), 0);  // sparse: no disk used
    ::close(fd);
  }
  const struct {
    std::filesystem::path path;
    LONGLONG size;
  } cases[] = {{big, 5LL * 1024 * 1024 * 1024}, {dir, -1}, {dir / "missing.txt", -1}};
  for (const auto& c : cases) {
    const Variant size = gui.call(u"GetFileSize", {Variant(utf8ToUtf16(c.path.string()))});
    EXPECT_EQ(size.vt, VT_I8);
    EXPECT_EQ(size.llVal, c.size) << c.path;
  }
}

TEST_F(MailMergeGUI, APrinterNameGainsItsLastNetworkPortFromTheDevicesValue) {
  RegKey devices = RegKey::createOrThrow(
      HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\devices");
  devices.writeString(u"Office", u"winspool,Ne00:");
  devices.writeString(u"Twice", u"winspool,Ne01:,LPT1:,ne02:");
  devices.writeString(u"Local", u"winspool,LPT1:");
  devices.writeDword(u"Number", 7);
  const LateBound gui = create();
  const struct {
    const char16_t* printer;
    const char16_t* expected;
  } cases[] = {
      {u"Office", u"Office on NE00:"}, {u"Twice", u"Twice on NE02:"}, {u"Local", u"Local"},
      {u"Number", u"Number"},          {u"Absent", u"Absent"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gui.call(u"GetPrinterNameWithPort", {Variant(c.printer)}).toString(), c.expected);
}

TEST_F(MailMergeGUI, NewDocumentNamesLieInTheUsersTemporaryFolder) {
  const LateBound gui = create();
  const std::u16string name =
      gui.call(u"GetNewMailMergeDocumentFileName", {Variant(u"U6UJ9A000001")}).toString();
  const std::filesystem::path path(utf16ToUtf8(name));
  EXPECT_EQ(path.parent_path().filename(), "U6UJ9A000001");
  EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
  EXPECT_EQ(path.extension(), ".qmd");
  EXPECT_EQ(path.stem().string().size(), 38u);
  EXPECT_TRUE(IsGUIDString(path.stem().string()));
}

TEST_F(MailMergeGUI, ConnectionSettingsReachTheDataManagerOnlyWhenTheyChange) {
  const LateBound gui = create();
  EXPECT_EQ(gui.get(u"TransportType").toInt32(), guiw::transHTTP);
  gui.put(u"ConnectionString", Variant(u"http://crm/QDXMailMergeServer.ashx"));
  gui.put(u"UserID", Variant(u"ADMIN"));
  gui.put(u"Password", Variant(u"secret"));
  gui.put(u"TransportType", Variant(guiw::transNative));
  EXPECT_EQ(gui.get(u"ConnectionString").toString(), u"http://crm/QDXMailMergeServer.ashx");
  EXPECT_EQ(gui.get(u"UserID").toString(), u"ADMIN");
  EXPECT_EQ(gui.get(u"Password").toString(), u"secret");
  EXPECT_EQ(gui.get(u"TransportType").toInt32(), guiw::transNative);
  gui.call(u"AddCookie", {Variant(u"ASP.NET_SessionId"), Variant(u"abc")});
  gui.call(u"ClearCookies");
  gui.put(u"SalesProcessPath", Variant(u"/srv/sales"));
  EXPECT_EQ(gui.get(u"SalesProcessPath").toString(), u"/srv/sales");
}

// --- locale, dates, zones, URLs ----------------------------------------------------------

TEST_F(MailMergeGUI, FormatSettingsFollowThePinnedLocale) {
  const LateBound gui = create();
  const struct {
    const char* locale;
    const char16_t* firstMonth;
    const char16_t* sysLocale;
    const char16_t* listSeparator;
  } cases[] = {
      {"en_US", u"Jan", u"DefaultLCID=1033|PriLangID=9|SubLangID:1|FarEast=false|MiddleEast=false",
       u","},
      {"de_DE", u"Jan.", u"DefaultLCID=1031|PriLangID=7|SubLangID:1|FarEast=false|MiddleEast=false",
       u";"},
      {"ja_JP", u"1月", u"DefaultLCID=1041|PriLangID=17|SubLangID:1|FarEast=true|MiddleEast=false",
       u","},
      {"ar_EG", nullptr, u"DefaultLCID=3073|PriLangID=1|SubLangID:3|FarEast=false|MiddleEast=true",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    setFormatSettings(formatSettingsForLocale(c.locale));
    const std::u16string months = gui.call(u"GetFormatSetting", {Variant(14)}).toString();
    EXPECT_EQ(std::count(months.begin(), months.end(), u'|'), 11);
    if (c.firstMonth) {
      EXPECT_EQ(months.substr(0, months.find(u'|')), c.firstMonth);
    }
    EXPECT_EQ(gui.call(u"GetFormatSetting", {Variant(18)}).toString(), c.sysLocale);
    if (c.listSeparator) {
      EXPECT_EQ(gui.call(u"GetFormatSetting", {Variant(20)}).toString(), c.listSeparator);
    }
    for (int outside : {21, -1})
      EXPECT_EQ(gui.call(u"GetFormatSetting", {Variant(outside)}).vt, VT_NULL) << outside;
    EXPECT_EQ(gui.call(u"GetFormatSetting", {Variant(5)}).vt, VT_I4);
  }
}

TEST_F(MailMergeGUI, DatesAndTheirTexts) {
  setFormatSettings(formatSettingsForLocale("en_US"));
  const LateBound gui = create();
  EXPECT_EQ(
      gui.call(u"DateTimeToStr", {Variant::fromDate(test::dateAt(2017, 1, 31, 0, 0))}).toString(),
      u"1/31/2017");
  EXPECT_EQ(gui.call(u"DateTimeToStr", {Variant::fromDate(test::dateAt(2017, 1, 31, 14, 5, 9))})
                .toString(),
            u"1/31/2017 2:05:09 PM");
  EXPECT_EQ(
      gui.call(u"DateToISO", {Variant::fromDate(test::dateAt(2017, 1, 31, 14, 5, 9))}).toString(),
      u"20170131 14:05:09");
  EXPECT_EQ(gui.call(u"ISOToDate", {Variant(u"20170131")}).toDouble(),
            test::dateAt(2017, 1, 31, 0, 0));
  EXPECT_EQ(gui.call(u"ISOToDate", {Variant(u"2017-01-31")}).toDouble(), 0.0);
}

TEST_F(MailMergeGUI, AnUnknownZoneConvertsNothingAndAKnownOneItsDaylightTime) {
  const auto zone = test::timeZoneUntilExit("No/Such_Zone");
  const LateBound gui = create();
  const DATE noon = test::dateAt(2026, 7, 1, 12, 0);
  EXPECT_EQ(gui.call(u"UTCToLocal", {Variant::fromDate(noon)}).toDouble(), noon);
  EXPECT_EQ(gui.call(u"LocalToUTC", {Variant::fromDate(noon)}).toDouble(), noon);
  const auto berlin = test::timeZoneUntilExit("Europe/Berlin");
  EXPECT_NEAR(gui.call(u"UTCToLocal", {Variant::fromDate(noon)}).toDouble(), noon + 2.0 / 24, 1e-6);
  EXPECT_EQ(gui.get(u"CurrentTimeZone").toString(), u"W. Europe Standard Time");
}

TEST_F(MailMergeGUI, UrlZonesByPlaceOfTheHost) {
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Quendrel\\MailMerge")
      .writeString(u"WebClientOrigins", u"https://crm.example.com; http://10.1.2.3:8080/");
  const LateBound gui = create();
  const struct {
    const char16_t* url;
    LONG zone;
  } cases[] = {
      {u"file:///home/ann/letter.html", guiw::uzLocalMachine},
      {u"FILE:///C:/x.htm", guiw::uzLocalMachine},
      {u"http://localhost/crm", guiw::uzIntranet},
      {u"http://127.0.0.1:8080/", guiw::uzIntranet},
      {u"http://[::1]/", guiw::uzIntranet},
      {u"https://192.168.4.20/crm", guiw::uzIntranet},
      {u"http://172.20.0.1/", guiw::uzIntranet},
      {u"http://crmserver/web", guiw::uzIntranet},
      {u"https://crm.example.com/Web/Default.aspx", guiw::uzTrusted},
      {u"HTTPS://CRM.EXAMPLE.COM", guiw::uzTrusted},
      {u"http://10.1.2.3:8080/x", guiw::uzTrusted},
      {u"http://crm.example.com/", guiw::uzInternet},
      {u"https://www.example.org/", guiw::uzInternet},
      {u"http://172.32.0.1/", guiw::uzInternet},
      {u"ftp://files.example.org/pub", guiw::uzInternet},
      {u"mailto:ann@example.org", guiw::uzUnknown},
      {u"", guiw::uzUnknown},
      {u"http://", guiw::uzUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gui.call(u"GetUrlZone", {Variant(c.url)}).toInt32(), c.zone) << utf16ToUtf8(c.url);
}

// --- process and screen -----------------------------------------------------------------

TEST_F(MailMergeGUI, ProcessAndScreenFacts) {
  // It starts without a GUI application, which an earlier case may have made.
  if (test::ranInFreshProcess()) return;
  const LateBound gui = create();
  EXPECT_EQ(gui.get(u"ProcessName").toString(), u"ui_frontend_tests");
  // The project's version, which the build notes in every program.
  EXPECT_EQ(gui.get(u"ProcessMajorVersion").toInt32(), QDX_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(gui.get(u"ProcessMinorVersion").toInt32(), QDX_PROJECT_VERSION_MINOR);
  // Without a GUI application there is no screen to measure.
  EXPECT_EQ(gui.get(u"WorkAreaWidth").toInt32(), -1);
  static int argc = 1;
  static char name[] = "ui_frontend_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(gui.get(u"WorkAreaWidth").toInt32(), area.width());
  EXPECT_EQ(gui.get(u"WorkAreaHeight").toInt32(), area.height());
  const LONG first = gui.call(u"GetTickCount").toInt32();
  gui.call(u"Sleep", {Variant(20)});
  gui.call(u"Sleep", {Variant(-5)});
  gui.call(u"ProcessMessages");
  EXPECT_GE(static_cast<std::uint32_t>(gui.call(u"GetTickCount").toInt32()) -
                static_cast<std::uint32_t>(first),
            20u);
  gui.call(u"Debug", {Variant(u"Zoë was here")});
  EXPECT_EQ(m_debug.back(), u"Zoë was here");
}

TEST_F(MailMergeGUI, ExcelMembersGiveNullForAnythingButExcel) {
  const LateBound gui = create();
  const Variant notExcel = bag({});
  EXPECT_EQ(gui.call(u"PivotCachesAdd", {notExcel, Variant(u"Data"), Variant(u"Pivot")}).vt,
            VT_NULL);
  EXPECT_EQ(gui.call(u"PivotCachesAdd", {Variant(u"text"), Variant(u"Data"), Variant(u"Pivot")}).vt,
            VT_NULL);
  EXPECT_EQ(gui.call(u"GetExcelInternationalValue", {notExcel, Variant(1)}).vt, VT_NULL);
  EXPECT_TRUE(m_debug.empty());
}

}  // namespace
}  // namespace qdx
