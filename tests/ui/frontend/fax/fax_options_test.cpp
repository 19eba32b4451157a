// The fax options window as a host reaches it (the registered library, the object by
// ProgID, the window worked through the prompt hook) over a scripted fax provider;
// the delivery-options window and its holder of values, which no client can create,
// made in process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fax/common/fax_objects.h"
#include "platform/com/bstr.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/server/class_factory.h"
#include "platform/fax/fax_folders.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "tests/common/test_support.h"
#include "tests/ui/frontend/scripted_fax_provider.h"
#include "typelibs/qdxfaxw.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/frontend/fax/fax_delivery_options.h"

namespace qdx {
namespace {

using test::page;
using test::ScriptedProvider;
using test::ScriptedUI;

constexpr CLSID kScriptedProvider = makeGuid("{6C3B9E51-2F0A-4C1D-9E77-0B5A7D1E2F10}");
constexpr char16_t kScriptedProviderText[] = u"{6C3B9E51-2F0A-4C1D-9E77-0B5A7D1E2F10}";
constexpr char kNotCreated[] =
    "The Fax Delivery Options window has not been created, or has been destroyed.";

// The provider every creation of kScriptedProvider hands out.
ScriptedProvider* g_provider = nullptr;
HRESULT createScripted(REFIID riid, void** ppv) {
  return g_provider->QueryInterface(riid, ppv);
}

std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

std::vector<Prompt> boxes() {
  std::vector<Prompt> shown;
  for (const Prompt& p : prompt_script::recorded())
    if (p.kind == PromptKind::MessageBox) shown.push_back(p);
  return shown;
}

// A scripted answer that works the shown window.
void work(std::function<int(QDialog&)> f) {
  PromptAnswer answer;
  answer.workForm = [f = std::move(f)](QWidget& form) { return f(static_cast<QDialog&>(form)); };
  prompt_script::pushAnswer(answer);
}

template <class T>
T* child(const QWidget& form, const char* name) {
  T* found = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

QStringList entries(const QComboBox& box) {
  QStringList texts;
  for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
  return texts;
}

class FaxOptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_frontend_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
    prompt_script::clear();
    prompt_script::force(true);
    m_provider = makeObject<ScriptedProvider>();
    m_provider->pages = makeObject<fax::TFaxCoverPageList>(
        std::vector<ComPtr<faxw::IFaxCoverPage>>{}, false, nullptr);
    g_provider = m_provider.get();
    auto factory = makeObject<com::ClassFactory>(&createScripted);
    ASSERT_EQ(
        CoRegisterClassObject(kScriptedProvider, factory.get(), CLSCTX_INPROC_SERVER, 0, &m_cookie),
        S_OK);
  }
  void TearDown() override {
    CoRevokeClassObject(m_cookie);
    g_provider = nullptr;
    prompt_script::force(false);
    test::removeClassRegistrations();
  }

  static LateBound create() {
    return LateBound(createInstanceByName(guiw::kfFaxOptionsProgId).query<IDispatch>());
  }
  // The object with its window, working with the scripted provider.
  static LateBound created() {
    LateBound options = create();
    options.call(u"CreateWindow");
    options.put(u"FaxProvider", Variant(kScriptedProviderText));
    return options;
  }

  ComApartment m_apartment;
  ComPtr<ScriptedProvider> m_provider;
  DWORD m_cookie = 0;
};

struct Member {
  const char16_t* name;
  DISPID dispid;
  INVOKEKIND kind;
};
constexpr INVOKEKIND kMethod = INVOKE_FUNC, kGet = INVOKE_PROPERTYGET, kPut = INVOKE_PROPERTYPUT;

// The delivery properties both interfaces carry, from BillingCode to DeliveryTime.
std::vector<Member> deliveryProperties(const DISPID (&ids)[11]) {
  const char16_t* names[] = {u"BillingCode", u"ClientID",     u"Delivery",    u"Keywords",
                             u"Number",      u"Priority",     u"SendSecure",  u"SendBy",
                             u"To_",         u"DeliveryDate", u"DeliveryTime"};
  std::vector<Member> members;
  for (int i = 0; i < 11; ++i) {
    members.push_back({names[i], ids[i], kGet});
    members.push_back({names[i], ids[i], kPut});
  }
  return members;
}

std::vector<Member> faxOptionsMembers() {
  std::vector<Member> members{
      {u"Show", 1, kMethod},         {u"ShowModal", 2, kMethod},    {u"CreateWindow", 3, kMethod},
      {u"OwnerWnd", 4, kGet},        {u"OwnerWnd", 4, kPut},        {u"DestroyWindow", 5, kMethod},
      {u"Subject", 6, kGet},         {u"Subject", 6, kPut},         {u"MessageText", 7, kGet},
      {u"MessageText", 7, kPut},     {u"CoverPage", 8, kGet},       {u"CoverPage", 8, kPut},
      {u"FaxDeliveryInfo", 9, kGet}, {u"FaxDeliveryInfo", 9, kPut},
  };
  for (const Member& m : deliveryProperties({10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21}))
    members.push_back(m);
  const Member tail[] = {
      {u"ConCatDateTime", 23, kMethod},
      {u"DeliveryDateToString", 24, kMethod},
      {u"DeliveryTimeToString", 25, kMethod},
      {u"UserID", 12, kGet},
      {u"UserID", 12, kPut},
      {u"FaxProvider", 201, kGet},
      {u"FaxProvider", 201, kPut},
      {u"FaxJobOptions", 202, kGet},
  };
  members.insert(members.end(), std::begin(tail), std::end(tail));
  return members;
}

std::vector<Member> deliveryInfoMembers() {
  std::vector<Member> members = deliveryProperties({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12});
  const Member tail[] = {{u"AssignTo", 10, kMethod},
                         {u"ConCatDateTime", 13, kMethod},
                         {u"DeliveryDateToString", 14, kMethod},
                         {u"DeliveryTimeToString", 15, kMethod}};
  members.insert(members.end(), std::begin(tail), std::end(tail));
  return members;
}

void expectMembers(ITypeInfo& info, const std::vector<Member>& expected) {
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info.GetTypeAttr(&attr), S_OK);
  const UINT count = attr->cFuncs;
  info.ReleaseTypeAttr(attr);
  ASSERT_EQ(count, expected.size());
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(info.GetFuncDesc(i, &func), S_OK);
    Bstr name;
    UINT names = 0;
    ASSERT_EQ(info.GetNames(func->memid, name.put(), 1, &names), S_OK);
    SCOPED_TRACE(utf16ToUtf8(expected[i].name));
    EXPECT_EQ(name.str(), expected[i].name);
    EXPECT_EQ(func->memid, expected[i].dispid);
    EXPECT_EQ(func->invkind, expected[i].kind);
    EXPECT_EQ(func->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));  // the slot
    info.ReleaseFuncDesc(func);
  }
}

TEST_F(FaxOptions, InterfacesAreServedWithThePartsNamesDispidsAndSlots) {
  const LateBound options = create();
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(options.dispatch()->GetTypeInfo(0, 0, info.put()), S_OK);
  expectMembers(*info, faxOptionsMembers());
  ComPtr<ITypeLib> library;
  UINT index = 0;
  ASSERT_EQ(info->GetContainingTypeLib(library.put(), &index), S_OK);
  ComPtr<ITypeInfo> other;
  ASSERT_EQ(library->GetTypeInfoOfGuid(guiw::IIFaxDeliveryInfo::iid, other.put()), S_OK);
  expectMembers(*other, deliveryInfoMembers());
  ASSERT_EQ(library->GetTypeInfoOfGuid(guiw::IFaxDeliveryOptionsForm::iid, other.put()), S_OK);
  expectMembers(*other, {{u"Show", 1, kMethod},
                         {u"ShowModal", 2, kMethod},
                         {u"CreateWindow", 3, kMethod},
                         {u"OwnerWnd", 4, kGet},
                         {u"OwnerWnd", 4, kPut},
                         {u"DestroyWindow", 5, kMethod}});
}

TEST_F(FaxOptions, EveryMemberButTheWindowsOwnNeedsTheWindow) {
  const LateBound options = create();
  const std::set<std::u16string> free{u"CreateWindow", u"OwnerWnd", u"DestroyWindow"};
  const Variant date = Variant::fromDate(42766.0);
  for (const Member& m : faxOptionsMembers()) {
    if (free.count(m.name)) continue;
    SCOPED_TRACE(utf16ToUtf8(m.name) + (m.kind == kPut ? " put" : ""));
    std::function<void()> call;
    if (m.kind == kPut)
      call = [&] {
        const std::u16string name = m.name;
        options.put(name, name == u"DeliveryDate" || name == u"DeliveryTime" ? date
                          : name == u"FaxDeliveryInfo" ? Variant(static_cast<IDispatch*>(nullptr))
                                                       : Variant(u"1"));
      };
    else if (std::u16string(m.name) == u"ConCatDateTime")
      call = [&] { options.call(m.name, {date, date}); };
    else if (std::u16string(m.name).ends_with(u"ToString"))
      call = [&] { options.call(m.name, {date}); };
    else
      call = [&] { options.get(m.name); };
    EXPECT_NE(failure(call).find(kNotCreated), std::string::npos) << failure(call);
  }
  options.put(u"OwnerWnd", Variant(0));
  EXPECT_EQ(options.get(u"OwnerWnd").toInt32(), 0);
  options.call(u"DestroyWindow");
  options.call(u"DestroyWindow");
  options.call(u"CreateWindow");
  options.put(u"Subject", Variant(u"Zoë's order"));
  EXPECT_EQ(options.get(u"Subject").toString(), u"Zoë's order");
  // A new window forgets the old one's values.
  options.call(u"DestroyWindow");
  EXPECT_NE(failure([&] { options.get(u"Subject"); }).find(kNotCreated), std::string::npos);
  options.call(u"CreateWindow");
  EXPECT_EQ(options.get(u"Subject").toString(), u"");
}

TEST_F(FaxOptions, AProviderThatCannotBeHadLeavesNoCoverPageAndSaysWhy) {
  struct Case {
    const char16_t* provider;
    const char16_t* readBack;
    const char16_t* box;
  };
  const std::u16string invalid = guidToString(guiw::CLSID_MultidimensionalArray);
  const Case cases[] = {
      {u"", u"{00000000-0000-0000-0000-000000000000}", u"The Fax Provider has not been defined."},
      {u"not a class id", u"{00000000-0000-0000-0000-000000000000}",
       u"The Fax Provider has not been defined."},
      {u"{0E1D2C3B-4A59-4867-9584-A3B2C1D0E9F8}", u"{0E1D2C3B-4A59-4867-9584-A3B2C1D0E9F8}",
       u"Unable to create Fax Provider object. "},
      {invalid.c_str(), invalid.c_str(), u"The Fax Provider is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.provider));
    prompt_script::clear();
    LateBound options = create();
    options.call(u"CreateWindow");
    options.put(u"FaxProvider", Variant(c.provider));
    EXPECT_EQ(options.get(u"FaxProvider").toString(), c.readBack);
    QStringList list;
    bool messageEnabled = true;
    work([&](QDialog& form) {
      list = entries(*child<QComboBox>(form, "ComboBoxFaxCoverPage"));
      messageEnabled = child<QPushButton>(form, "BTN_FAX_MESSAGE")->isEnabled();
      child<QPushButton>(form, "cmdCancel")->click();
      return form.result();
    });
    EXPECT_EQ(options.call(u"ShowModal").toInt32(), guiw::resCancel);
    EXPECT_EQ(list, QStringList{u"No Cover Page"_qs});
    EXPECT_FALSE(messageEnabled);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.starts_with(c.box)) << utf16ToUtf8(boxes()[0].text);
  }
}

TEST_F(FaxOptions, CoverPagesComeTopFirstThenInTitleOrder) {
  const auto quick = page(u"Quick Cover Page", u"0", false);
  m_provider->pages = makeObject<fax::TFaxCoverPageList>(
      std::vector<ComPtr<faxw::IFaxCoverPage>>{
          quick, page(u"Zeta", u"1", true), page(u"alpha", u"2", false), page(u"Memo", u"3", true)},
      true, quick);
  LateBound options = created();
  QStringList list;
  std::vector<bool> editable;
  work([&](QDialog& form) {
    auto* box = child<QComboBox>(form, "ComboBoxFaxCoverPage");
    list = entries(*box);
    auto* message = child<QPushButton>(form, "BTN_FAX_MESSAGE");
    EXPECT_FALSE(message->isEnabled());
    auto* edit = form.findChild<QAction*>(u"ITM_EDITCOVERPAGE"_qs);
    for (int i = 0; i < box->count(); ++i) {
      box->setCurrentIndex(i);
      emit box->customContextMenuRequested(QPoint(1, 1));
      editable.push_back(edit->isEnabled());
    }
    box->setCurrentIndex(2);  // alpha... then Memo, which can be edited
    EXPECT_TRUE(message->isEnabled());
    box->setCurrentIndex(3);
    edit->trigger();
    child<QPushButton>(form, "cmdOk")->click();
    return form.result();
  });
  EXPECT_EQ(options.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(list, (QStringList{u"No Cover Page"_qs, u"Quick Cover Page"_qs, u"alpha"_qs, u"Memo"_qs,
                               u"Zeta"_qs}));
  EXPECT_EQ(editable, (std::vector<bool>{false, false, false, true, true}));
  EXPECT_EQ(m_provider->ui->edited, std::vector<std::u16string>{u"/covers/3.cvp"});
  // The identifier, not the title; a title put selects its entry.
  EXPECT_EQ(options.get(u"CoverPage").toString(), u"3");
  options.put(u"CoverPage", Variant(u"zeta"));
  EXPECT_EQ(options.get(u"CoverPage").toString(), u"1");
  options.put(u"CoverPage", Variant(u"No Cover Page"));
  EXPECT_EQ(options.get(u"CoverPage").toString(), u"");
}

TEST_F(FaxOptions, WithoutCoverPagesTheMessageStaysClosed) {
  m_provider->supported = {faxw::foShowJobOptions};
  m_provider->pages = makeObject<fax::TFaxCoverPageList>(
      std::vector<ComPtr<faxw::IFaxCoverPage>>{page(u"Unused", u"1", true)}, false, nullptr);
  LateBound options = created();
  work([&](QDialog& form) {
    auto* box = child<QComboBox>(form, "ComboBoxFaxCoverPage");
    EXPECT_EQ(entries(*box), QStringList{u"No Cover Page"_qs});
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "BTN_FAX_MESSAGE")->isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>(form, "MemoFaxCoverPageText")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(form, "BTN_FAX_SCHEDULE")->isEnabled());
    child<QPushButton>(form, "cmdCancel")->click();
    return form.result();
  });
  EXPECT_EQ(options.call(u"ShowModal").toInt32(), guiw::resCancel);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(FaxOptions, MessageAndJobOptionsComeFromTheirDialogs) {
  m_provider->pages = makeObject<fax::TFaxCoverPageList>(
      std::vector<ComPtr<faxw::IFaxCoverPage>>{page(u"Plain", u"7", true)}, false, nullptr);
  LateBound options = created();
  options.put(u"MessageText", Variant(u"Dear Ann,"));
  work([&](QDialog& form) {
    child<QComboBox>(form, "ComboBoxFaxCoverPage")->setCurrentIndex(1);
    work([](QDialog& editor) {
      auto* memo = child<QPlainTextEdit>(editor, "MemoMessage");
      EXPECT_EQ(memo->toPlainText(), u"Dear Ann,"_qs);
      memo->setPlainText(u"Dear Ann,\nyour order ships today."_qs);
      child<QPushButton>(editor, "BTN_OK")->click();
      return editor.result();
    });
    child<QPushButton>(form, "BTN_FAX_MESSAGE")->click();
    child<QPushButton>(form, "BTN_FAX_SCHEDULE")->click();
    child<QPushButton>(form, "BTN_FAX_SCHEDULE")->click();
    child<QLineEdit>(form, "EditFaxSubject")->setText(u"Your order"_qs);
    child<QPushButton>(form, "cmdOk")->click();
    return form.result();
  });
  EXPECT_EQ(options.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(options.get(u"MessageText").toString(), u"Dear Ann,\nyour order ships today.");
  EXPECT_EQ(options.get(u"Subject").toString(), u"Your order");
  // Each showing of the provider's dialog starts from the options it gave last.
  EXPECT_EQ(options.get(u"FaxJobOptions").toString(), u"<Options/><Options/>");

  // A provider put later is stored, but the one made stays in use with this window.
  options.put(u"FaxProvider", Variant(guidToString(faxw::CLSID_FaxProvider)));
  EXPECT_EQ(options.get(u"FaxProvider").toString(), guidToString(faxw::CLSID_FaxProvider));
  work([&](QDialog& form) {
    child<QPushButton>(form, "BTN_FAX_SCHEDULE")->click();
    return static_cast<int>(QDialog::Rejected);
  });
  options.call(u"ShowModal");
  EXPECT_EQ(m_provider->ui->jobOptionCalls, 3);
}

TEST_F(FaxOptions, DeliveryValuesAreKeptForTheHost) {
  LateBound options = created();
  EXPECT_EQ(options.get(u"FaxDeliveryInfo").type(), VT_DISPATCH);
  EXPECT_EQ(options.get(u"FaxDeliveryInfo").toDispatch().get(), nullptr);
  options.put(u"BillingCode", Variant(u"B-17"));
  options.put(u"To_", Variant(u"Søren Ødegård"));
  options.put(u"SendSecure", Variant(u"True"));
  options.put(u"Priority", Variant(static_cast<int>(guiw::afpLow)));
  EXPECT_EQ(options.get(u"BillingCode").toString(), u"B-17");
  EXPECT_EQ(options.get(u"To_").toString(), u"Søren Ødegård");
  EXPECT_EQ(options.get(u"SendSecure").type(), VT_BOOL);
  EXPECT_TRUE(options.get(u"SendSecure").toBool());
  EXPECT_EQ(options.get(u"Priority").toInt32(), guiw::afpLow);
  EXPECT_EQ(options.get(u"Delivery").toInt32(), guiw::afdASAP);
  const Variant joined =
      options.call(u"ConCatDateTime", {Variant::fromDate(test::dateAt(2017, 1, 31, 10, 0)),
                                       Variant::fromDate(test::dateAt(2017, 3, 1, 14, 30))});
  EXPECT_DOUBLE_EQ(joined.toDate(), test::dateAt(2017, 1, 31, 14, 30));
  EXPECT_EQ(
      options
          .call(u"DeliveryTimeToString", {Variant::fromDate(test::dateAt(2017, 3, 1, 14, 30, 5))})
          .toString(),
      u"14:30:05");
  options.put(u"UserID", Variant(u"U6UJ9A00000R"));
  EXPECT_EQ(options.get(u"UserID").toString(), u"U6UJ9A00000R");
}

TEST_F(FaxOptions, WinFaxGivesItsCoverPagesAndItsOwnDeliveryDialog) {
  for (const char* library : {"qdxfax.so", "QDXFaxW.so", "QDXWinFaxW.so"}) {
    std::string out;
    ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
  }
  for (const char* name : {"Urgent", "Classic", "Contemporary"})
    test::writeFile(winFaxCoverPageDir(CreateFolder::IfMissing) / (std::string(name) + ".cvp"),
                    "cover");
  LateBound options = create();
  options.call(u"CreateWindow");
  options.put(u"FaxProvider", Variant(u"{078DD899-3083-435B-9FAE-802431BE52C1}"));
  QStringList list;
  work([&](QDialog& form) {
    auto* box = child<QComboBox>(form, "ComboBoxFaxCoverPage");
    list = entries(*box);
    box->setCurrentIndex(box->findText(u"Urgent"_qs));
    work([](QDialog& winFax) {
      EXPECT_EQ(winFax.objectName(), u"FormWinFaxOptions"_qs);
      child<QPushButton>(winFax, "BTN_OK")->click();
      return winFax.result();
    });
    child<QPushButton>(form, "BTN_FAX_SCHEDULE")->click();
    child<QPushButton>(form, "cmdOk")->click();
    return form.result();
  });
  EXPECT_EQ(options.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(list, (QStringList{u"No Cover Page"_qs, u"Quick Cover Page"_qs, u"Classic"_qs,
                               u"Contemporary"_qs, u"Urgent"_qs}));
  EXPECT_EQ(options.get(u"CoverPage").toString(), u"3");  // its place in WinFax's database
  EXPECT_NE(options.get(u"FaxJobOptions").toString().find(u"Fax Spool"), std::u16string::npos);
  options.call(u"DestroyWindow");
}

// ---- the delivery-options window, made in process -----------------------------------

class DeliveryOptions : public FaxOptions {
 protected:
  void SetUp() override {
    FaxOptions::SetUp();
    m_form = makeObject<TFaxDeliveryOptionsForm>();
  }
  TFormFaxDeliveryOptions& window() {
    EXPECT_EQ(m_form->CreateWindow(), S_OK);
    return m_form->Form();
  }
  ComPtr<TFaxDeliveryOptionsForm> m_form;
};

TEST_F(DeliveryOptions, NoClientCanCreateEitherClass) {
  void* library = dlopen((test::libDir() / "QDXMMGUIW.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  for (const CLSID* clsid : {&guiw::CLSID_IFaxDeliveryInfo, &guiw::CLSID_FaxDeliveryOptionsForm}) {
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(*clsid, IClassFactory::iid, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    ComPtr<IUnknown> object;
    EXPECT_TRUE(FAILED(
        CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, object.putVoid())));
  }
  ComPtr<IClassFactory> served;
  EXPECT_EQ(get(guiw::CLSID_fFaxOptions, IClassFactory::iid, served.putVoid()), S_OK);
  served.reset();
  dlclose(library);
}

TEST_F(DeliveryOptions, TheHolderKeepsValuesAndItsTextRoutinesAnswerNothing) {
  const LateBound info(makeObject<TIFaxDeliveryInfo>().query<IDispatch>());
  EXPECT_EQ(info.get(u"Priority").toInt32(), guiw::afpNormal);
  info.put(u"Keywords", Variant(u"urgent"));
  info.put(u"SendSecure", Variant(1));
  info.put(u"DeliveryDate", Variant::fromDate(test::dateAt(2030, 5, 1, 0, 0)));
  EXPECT_EQ(info.get(u"Keywords").toString(), u"urgent");
  EXPECT_TRUE(info.get(u"SendSecure").toBool());
  EXPECT_DOUBLE_EQ(info.get(u"DeliveryDate").toDate(), test::dateAt(2030, 5, 1, 0, 0));
  info.call(u"AssignTo", {Variant(u"anything")});
  const Variant day = Variant::fromDate(test::dateAt(2030, 5, 1, 9, 15));
  for (const char16_t* routine :
       {u"ConCatDateTime", u"DeliveryDateToString", u"DeliveryTimeToString"})
    EXPECT_EQ(info.call(routine, {day}).toString(), u"") << utf16ToUtf8(routine);
}

TEST_F(DeliveryOptions, TheWindowNeedsCreatingAndItsOwnRowsSitLower) {
  guiw::ModalResult result{};
  EXPECT_TRUE(FAILED(m_form->ShowModal(&result)));
  EXPECT_TRUE(FAILED(m_form->Show()));
  TFormFaxDeliveryOptions& form = window();
  EXPECT_EQ(child<QLabel>(form, "LabelTo")->text(), u"To:"_qs);
  EXPECT_EQ(child<QLabel>(form, "LabelNumber")->text(), u"Number:"_qs);
  // The window's own rows sit below the recipient's.
  form.show();
  EXPECT_GT(child<QLabel>(form, "LabelSendBy")->mapTo(&form, QPoint()).y(),
            child<QLabel>(form, "LabelNumber")->mapTo(&form, QPoint()).y());
  form.hide();
  // Without WinFax: empty lists and the edit's design text.
  EXPECT_EQ(child<QComboBox>(form, "ComboBoxSendBy")->count(), 0);
  EXPECT_EQ(child<QLineEdit>(form, "EditSendSecure")->text(), u"VIZEZIR7"_qs);
  auto* deliver = child<QComboBox>(form, "ComboBoxDeliver");
  auto* label = child<QLabel>(form, "LabelTime");
  deliver->setCurrentIndex(guiw::afdOffPeak);
  // The caption itself is WinFax's dialog's, tested with it.
  const fax::TWinFaxInfo winFax;
  EXPECT_EQ(label->text().toStdU16String(),
            fax::OffPeakCaption(winFax.GetEndPeakTime(), winFax.GetBeginPeakTime()));
  deliver->setCurrentIndex(guiw::afdDateTime);
  EXPECT_EQ(label->text(), u"&Time:"_qs);

  // Apply: enabled by a change, cleared by a press, storing nothing.
  auto* apply = child<QPushButton>(form, "BTN_APPLY");
  EXPECT_TRUE(apply->isEnabled());
  apply->click();
  EXPECT_FALSE(apply->isEnabled());
  child<QComboBox>(form, "ComboBoxKeywords")->setEditText(u"x"_qs);
  EXPECT_TRUE(apply->isEnabled());
  apply->click();
  EXPECT_EQ(form.DeliveryInfo().Keywords, u"");
}

TEST_F(DeliveryOptions, PastTimesAreRefusedOnTheWindowByDateAndTime) {
  TFormFaxDeliveryOptions& form = window();
  form.show();
  auto* time = child<QTimeEdit>(form, "DateTimePickerTime");
  auto* date = child<QDateEdit>(form, "DateTimePickerDate");
  const QTime opened = time->time();
  date->setDate(date->date().addDays(1));
  time->setTime(QTime(0, 0, 1));
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(time->time(), QTime(0, 0, 1));
  date->setDate(QDate::currentDate());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, u"You cannot set a time in the past.");
  EXPECT_EQ(boxes()[0].owner, qtWindowHandle(&form));
  EXPECT_EQ(time->time(), opened);
  form.hide();
}

TEST_F(DeliveryOptions, OkStoresTheChoicesAsDeliveryValues) {
  TFormFaxDeliveryOptions& form = window();
  work([](QDialog& dialog) {
    child<QComboBox>(dialog, "ComboBoxPriority")->setCurrentIndex(2);
    child<QComboBox>(dialog, "ComboBoxDeliver")->setCurrentIndex(guiw::afdHold);
    child<QComboBox>(dialog, "ComboBoxBillingCode")->setEditText(u"  B-7  "_qs);
    child<QComboBox>(dialog, "ComboBoxKeywords")->setEditText(u" Ærø order "_qs);
    child<QPushButton>(dialog, "BTN_OK")->click();
    return dialog.result();
  });
  guiw::ModalResult result{};
  ASSERT_EQ(m_form->ShowModal(&result), S_OK);
  EXPECT_EQ(result, guiw::resOk);
  const TFaxDeliveryInfo& info = form.DeliveryInfo();
  EXPECT_EQ(info.Priority, 2);
  EXPECT_EQ(info.Delivery, 3);
  EXPECT_EQ(info.BillingCode, u"B-7");
  EXPECT_EQ(info.Keywords, u"Ærø order");
  EXPECT_EQ(info.ClientID, u"VIZEZIR7");
  EXPECT_EQ(info.SendBy, u"");
  EXPECT_FALSE(info.SendSecure);
  EXPECT_DOUBLE_EQ(info.DeliveryDate, fax::DateOf(QDate::currentDate(), QTime(0, 0)));
  EXPECT_LT(info.DeliveryTime, 1.0);

  // Cancel stores nothing.
  work([](QDialog& dialog) {
    child<QComboBox>(dialog, "ComboBoxPriority")->setCurrentIndex(0);
    child<QPushButton>(dialog, "BTN_CANCEL")->click();
    return dialog.result();
  });
  ASSERT_EQ(m_form->ShowModal(&result), S_OK);
  EXPECT_EQ(result, guiw::resCancel);
  EXPECT_EQ(form.DeliveryInfo().Priority, 2);
  EXPECT_EQ(m_form->DestroyWindow(), S_OK);
  EXPECT_TRUE(FAILED(m_form->ShowModal(&result)));
}

}  // namespace
}  // namespace qdx
