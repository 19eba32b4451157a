// The shared controls and dialog routines on Qt's offscreen platform: button edit,
// fake window, progress panel, exclusive modal show, help, control editing and the
// dialogs that go through the prompt hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "platform/win/qt_window.h"
#include "tests/common/test_support.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/progress_window.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_framework_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }
};

TEST_F(Controls, FakeWindowCentresInItsOwner) {
  QWidget owner;
  owner.resize(400, 301);
  TFakeWindow window(&owner);
  EXPECT_EQ(window.size(), QSize(300, 100));
  EXPECT_TRUE(window.isHidden());
  window.Center(0);
  EXPECT_EQ(window.pos(), QPoint(50, 100));
  window.Center(20);
  EXPECT_EQ(window.pos(), QPoint(50, 80));
  window.SetMessageText("Getting printer information...");
  EXPECT_EQ(window.Panel()->text(), "Getting printer information...");
  TFakeWindow orphan(nullptr);
  EXPECT_THROW(orphan.Center(0), EFakeWindowError);
  // Centring raises it above the owner's controls made after it.
  auto* later = new QLabel(&owner);
  ASSERT_EQ(owner.children().last(), later);
  window.Center(0);
  EXPECT_EQ(owner.children().last(), &window);
}

TEST_F(Controls, F2InAReadOnlyButtonEditFiresOnButtonClick) {
  TButtonEdit edit;
  edit.setReadOnly(true);
  int clicks = 0;
  TButtonEdit* sender = nullptr;
  edit.OnButtonClick = [&](TButtonEdit* s) {
    ++clicks;
    sender = s;
  };
  QTest::keyClick(&edit, Qt::Key_F2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, &edit);
  edit.Button()->click();  // the same as a click on the button
  EXPECT_EQ(clicks, 2);
  edit.OnButtonClick = nullptr;
  QTest::keyClick(&edit, Qt::Key_F2);  // without a handler the edit gets the key
  EXPECT_EQ(clicks, 2);
}

TEST_F(Controls, ButtonEditLayoutAndGlyphs) {
  TButtonEdit edit;
  edit.show();
  EXPECT_EQ(edit.size(), QSize(150, 21));
  EXPECT_EQ(edit.ButtonWidth(), 23);
  EXPECT_FALSE(edit.DropDownButton()->isVisible());
  EXPECT_EQ(edit.textMargins().right(), 23);
  edit.SetShowDropDownButton(true);
  EXPECT_EQ(edit.textMargins().right(), 35);
  EXPECT_EQ(edit.DropDownButton()->geometry().right() + 1, edit.Button()->geometry().left());
  EXPECT_EQ(edit.Button()->geometry().right(), edit.contentsRect().right());
  for (int type = gtCalendar; type <= gtWab; ++type) {
    if (type == gtCustom) continue;
    edit.SetButtonGlyphType(static_cast<TGlyphType>(type));
    EXPECT_FALSE(edit.Button()->icon().isNull()) << type;
  }
  QPixmap custom(8, 8);
  edit.SetButtonGlyph(custom);
  EXPECT_EQ(edit.ButtonGlyphType(), gtCustom);
}

// Glyph bottom: the caption is drawn above the glyph.
TEST_F(Controls, ButtonEditDrawsItsGlyphBelowItsCaption) {
  TButtonEdit edit;
  edit.resize(150, 64);
  edit.SetButtonWidth(48);
  QPalette colors = edit.Button()->palette();
  colors.setColor(QPalette::ButtonText, Qt::black);
  colors.setColor(QPalette::Button, Qt::white);
  edit.Button()->setPalette(colors);
  QPixmap glyph(10, 10);
  glyph.fill(Qt::red);
  edit.SetButtonGlyph(glyph);
  edit.SetButtonCaption(QStringLiteral("MW"));
  edit.show();
  const QImage shot = edit.Button()->grab().toImage();
  // The rows of the middle columns that hold the glyph (red) and the caption (dark).
  int glyphTop = -1, captionBottom = -1;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = shot.width() / 2 - 3; x <= shot.width() / 2 + 3; ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60 && glyphTop < 0) glyphTop = y;
      if (c.red() < 90 && c.green() < 90 && c.blue() < 90) captionBottom = y;
    }
  ASSERT_GE(glyphTop, 0);
  ASSERT_GE(captionBottom, 0);
  EXPECT_LT(captionBottom, glyphTop);
}

TEST_F(Controls, HyperlinkLeaveRestoresTheCreationStyle) {
  TButtonEdit edit;
  edit.SetEditMode(emHyperlink);
  const QColor normalColor = edit.palette().color(QPalette::Text);
  QFont later = edit.font();
  later.setBold(true);  // changed after creation: leaving restores the creation style
  edit.setFont(later);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&edit, &enter);
  EXPECT_TRUE(edit.font().underline());
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::blue));
  EXPECT_EQ(edit.cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&edit, &leave);
  EXPECT_FALSE(edit.font().underline());
  EXPECT_FALSE(edit.font().bold());
  EXPECT_EQ(edit.palette().color(QPalette::Text), normalColor);
  EXPECT_NE(edit.cursor().shape(), Qt::PointingHandCursor);
  // A cursor set after creation is the normal one the mouse gets back.
  edit.setCursor(Qt::CrossCursor);
  QApplication::sendEvent(&edit, &enter);
  EXPECT_EQ(edit.cursor().shape(), Qt::PointingHandCursor);
  QApplication::sendEvent(&edit, &leave);
  EXPECT_EQ(edit.cursor().shape(), Qt::CrossCursor);
}

TEST_F(Controls, ProgressPanelPlacesItsMessageLine) {
  TProgressWindow panel;
  EXPECT_EQ(panel.size(), QSize(250, 80));
  EXPECT_EQ(panel.MessageLine()->y(), 37);
  EXPECT_EQ(panel.Caption(), " Progress");
  EXPECT_EQ(panel.ProgressMessage(), "Please wait...");
  panel.show();  // a hidden widget hears of its resize only when shown
  panel.resize(250, 100);
  EXPECT_EQ(panel.MessageLine()->y(), 47);
  EXPECT_EQ(panel.cursor().shape(), Qt::WaitCursor);
}

TEST_F(Controls, ShowModalFixDisablesTheHostWindowsWhileShown) {
  QWidget visible, disabled, hidden;
  const HWND a = registerQtWindow(&visible, u"TmdiMain");
  const HWND b = registerQtWindow(&disabled, u"TOther");
  const HWND c = registerQtWindow(&hidden, u"THidden");
  visible.show();
  disabled.show();
  disabled.setEnabled(false);
  QDialog form;
  form.setWindowTitle("Probe");
  bool duringA = true, duringB = true, shown = false;
  PromptAnswer answer;
  answer.workForm = [&](QWidget& f) {
    shown = f.isVisible();
    duringA = IsWindowEnabled(a);
    duringB = IsWindowEnabled(b);
    return static_cast<int>(QDialog::Accepted);
  };
  prompt_script::pushAnswer(answer);
  EXPECT_EQ(ShowModalFix(form), QDialog::Accepted);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(duringA);
  EXPECT_FALSE(duringB);
  EXPECT_TRUE(IsWindowEnabled(a));
  EXPECT_FALSE(IsWindowEnabled(b));  // already disabled: stays so
  EXPECT_TRUE(IsWindowEnabled(c));   // hidden: never touched
  ASSERT_EQ(prompt_script::recorded().size(), 1u);
  EXPECT_EQ(prompt_script::recorded()[0].kind, PromptKind::ModalForm);
  EXPECT_EQ(prompt_script::recorded()[0].caption, u"Probe");

  // Unscripted, the form is cancelled without being shown.
  EXPECT_EQ(ShowModalFix(form), IDCANCEL);
  answer.workForm = [](QWidget&) -> int { throw EOleError("form failed"); };
  prompt_script::pushAnswer(answer);
  EXPECT_THROW(ShowModalFix(form), EOleError);
  EXPECT_TRUE(IsWindowEnabled(a));
  EXPECT_FALSE(IsWindowEnabled(b));
}

TEST_F(Controls, HelpDirectoryRules) {
  const auto library = test::makeTempDir("lib");
  const auto elsewhere = test::makeTempDir("help");
  std::filesystem::create_directories(elsewhere / kHelpFileName);
  auto registerHelp = [](const std::filesystem::path& path) {
    RegKey key =
        RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\HTML Help");
    key.writeString(u"MailMerge.chm", wideFromPath(path));
  };
  EXPECT_EQ(ComputeHelpDirectory(library), "/usr/share/help/");  // none registered
  registerHelp(elsewhere / "missing" / kHelpFileName);
  EXPECT_EQ(ComputeHelpDirectory(library), "/usr/share/help/");  // registered but missing
  registerHelp(elsewhere / kHelpFileName);
  EXPECT_EQ(ComputeHelpDirectory(library), elsewhere / "");  // registered and present
  std::filesystem::create_directories(library / kHelpFileName);
  EXPECT_EQ(ComputeHelpDirectory(library), library / "");  // beside the library wins
}

TEST_F(Controls, HelpContextWalk) {
  QWidget form;
  form.setProperty("helpContext", 100);
  auto* tabs = new QTabWidget(&form);
  auto* page1 = new QWidget;
  auto* page2 = new QWidget;
  page2->setProperty("helpContext", 845);
  tabs->addTab(page1, "one");
  tabs->addTab(page2, "two");
  auto* group = new QWidget(&form);
  group->setProperty("helpContext", 300);
  auto* inGroup = new QLineEdit(group);
  auto* own = new QLineEdit(&form);
  own->setProperty("helpContext", 7);
  auto* plain = new QLineEdit(&form);
  form.show();
  // A context the request names comes after the focused control's and before the
  // page's and the form's.
  const struct {
    QWidget* focus;
    int tab;
    int given;
    int context;
  } cases[] = {{own, 0, 0, 7},         // its own context
               {own, 0, 901, 7},       // ... also when the request names one
               {inGroup, 0, 0, 300},   // a parent's
               {plain, 1, 0, 845},     // none up the parents: the active page's
               {plain, 1, 901, 901},   // ... unless the request names one
               {plain, 0, 0, 100},     // the page has none either: the form's
               {plain, 0, 901, 901}};  // ... unless the request names one
  std::vector<int> asked;
  const auto handler =
      test::replaceUntilExit(setHelpRequestHandler, [&](int context) { asked.push_back(context); });
  for (const auto& c : cases) {
    tabs->setCurrentIndex(c.tab);
    c.focus->setFocus();
    QApplication::processEvents();
    form.setFocusProxy(nullptr);
    EXPECT_EQ(HelpContextFor(&form, c.given), c.context);
    ASSERT_TRUE(ShowHelpFor(&form, c.given));
    EXPECT_EQ(asked.back(), c.context);
  }
}

TEST_F(Controls, ControlEditingThroughProperties) {
  QLineEdit edit;
  edit.setReadOnly(true);
  const QPalette standard = QApplication::palette(&edit);
  EnableControlEditing(&edit, EditMode::ReadOnly, ReadOnlyLook::Grayed);
  EXPECT_EQ(edit.palette().color(QPalette::Base), standard.color(QPalette::Button));
  EnableControlEditing(&edit, EditMode::ReadOnly, ReadOnlyLook::Plain);
  EXPECT_EQ(edit.palette().color(QPalette::Base), standard.color(QPalette::Base));
  EXPECT_TRUE(edit.isReadOnly());
  DisableControlEditing(&edit);
  EXPECT_FALSE(edit.isReadOnly());
  EXPECT_FALSE(edit.isEnabled());
  QCheckBox box;
  QPalette marked = box.palette();
  marked.setColor(QPalette::Base, Qt::red);
  box.setPalette(marked);
  EnableControlEditing(&box, EditMode::ReadOnly, ReadOnlyLook::Grayed);
  EXPECT_EQ(box.palette().color(QPalette::Base), QColor(Qt::red));
  EXPECT_TRUE(box.isEnabled());
}

TEST_F(Controls, AHelpButtonShowsItsContextAndAsksAgain) {
  prompt_script::pushAnswer(IDYES);
  EXPECT_EQ(WideMessageDlgPos(u"Copy?", mtWarning, {mbYes, mbNo, mbHelp}, 832, -1, -1), mrYes);
  const auto recorded = prompt_script::recorded();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].type, MB_YESNO | MB_ICONWARNING | MB_HELP);
  EXPECT_EQ(recorded[0].helpContext, 832);

  // On screen: Help asks for the page and leaves the question open; No answers it.
  prompt_script::force(false);
  std::vector<int> asked;
  auto handler =
      test::replaceUntilExit(setHelpRequestHandler, [&](int context) { asked.push_back(context); });
  int presses = 0;
  std::function<void()> press = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
      QTimer::singleShot(20, press);
      return;
    }
    const bool help = presses++ == 0;
    box->button(help ? QMessageBox::Help : QMessageBox::No)->click();
    if (help) QTimer::singleShot(20, press);
  };
  QTimer::singleShot(0, press);
  EXPECT_EQ(MessageDlgCentered(nullptr, false, mrYes, 862, {mbYes, mbNo, mbHelp}, mtCustom,
                               u"Slow?", u"Merge"),
            mrNo);
  EXPECT_EQ(asked, std::vector<int>{862});
  EXPECT_EQ(presses, 2);
}

TEST_F(Controls, MessageDlgCenteredGoesThroughThePromptHook) {
  QWidget owner;
  const HWND window = registerQtWindow(&owner, u"TOwner");
  prompt_script::pushAnswer(IDOK);  // the beep
  prompt_script::pushAnswer(IDNO);
  EXPECT_EQ(
      MessageDlgCentered(window, true, mrNo, 0, {mbYes, mbNo}, mtConfirmation, u"Go on?", u"Merge"),
      mrNo);
  auto recorded = prompt_script::recorded();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].kind, PromptKind::Beep);
  EXPECT_EQ(recorded[0].type, MB_ICONQUESTION);
  EXPECT_EQ(recorded[1].owner, window);
  EXPECT_EQ(recorded[1].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(recorded[1].text, u"Go on?");
  EXPECT_EQ(recorded[1].caption, u"Merge");
  prompt_script::clear();
  DestroyWindow(window);  // gone: centred on the screen
  MessageDlgCentered(window, true, mrOk, 0, {mbOK}, mtCustom, u"x", u"y");
  recorded = prompt_script::recorded();
  ASSERT_EQ(recorded.size(), 1u);  // a custom dialog does not beep
  EXPECT_EQ(recorded[0].owner, nullptr);
}

TEST_F(Controls, BrowseForFolderAsksTheHook) {
  const auto existing = test::makeTempDir("pick");
  WideString directory = wideFromPath(existing);
  prompt_script::pushAnswer(PromptAnswer{IDOK, u"/chosen"});
  EXPECT_TRUE(BrowseForFolder(u"Pick a folder", u"", directory, nullptr, u"Templates"));
  EXPECT_EQ(directory, u"/chosen");
  auto recorded = prompt_script::recorded();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].kind, PromptKind::SelectFolder);
  EXPECT_EQ(recorded[0].caption, u"Pick a folder");
  EXPECT_EQ(recorded[0].text, u"Templates");
  EXPECT_EQ(recorded[0].initialFolder, wideFromPath(existing));
  prompt_script::clear();
  directory = u"/no/such/folder";
  EXPECT_FALSE(BrowseForFolder(u"c", u"", directory, nullptr, u""));  // cancelled
  EXPECT_EQ(directory, u"/no/such/folder");
  EXPECT_TRUE(prompt_script::recorded()[0].initialFolder.empty());
}

// Records every call the wrapper makes of the framer control.
class RecordingFramer : public IDispatch {
 public:
  struct Call {
    DISPID member;
    WORD flags;
    std::vector<VARTYPE> args;  // in source order
  };
  std::vector<Call> calls;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IUnknown::iid && riid != IDispatch::iid) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    Call call{member, flags, {}};
    for (UINT i = params->cArgs; i-- > 0;) call.args.push_back(params->rgvarg[i].vt);
    calls.push_back(call);
    if (member == framer::Save) return E_FAIL;
    if (result && member == framer::Titlebar) {
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
};

TEST_F(Controls, FramerControlCallsByDispid) {
  RecordingFramer control;
  TFramerControl framer{ComPtr<IDispatch>(&control)};
  framer.OpenDocumentAs(Variant(u"/t/a.docx"), Variant(true), Variant(u"Word.Document"));
  framer.OpenDocument(Variant(u"/t/a.docx"));
  framer.EnableCommand(3, 0);
  framer.CloseDocument();
  framer.SetTitlebar(false);
  EXPECT_TRUE(framer.Titlebar());
  EXPECT_THROW(framer.SaveDocument(), EOleSysError);
  ASSERT_EQ(control.calls.size(), 7u);
  EXPECT_EQ(control.calls[0].member, framer::Open);
  EXPECT_EQ(control.calls[0].args,
            (std::vector<VARTYPE>{VT_BSTR, VT_BOOL, VT_BSTR, VT_ERROR, VT_ERROR}));
  EXPECT_EQ(control.calls[1].args,
            (std::vector<VARTYPE>{VT_BSTR, VT_ERROR, VT_ERROR, VT_ERROR, VT_ERROR}));
  EXPECT_EQ(control.calls[2].member, framer::EnableFileCommand);
  EXPECT_EQ(control.calls[2].args, (std::vector<VARTYPE>{VT_I4, VT_I4}));
  EXPECT_EQ(control.calls[3].member, framer::Close);
  EXPECT_TRUE(control.calls[3].args.empty());
  EXPECT_EQ(control.calls[4].member, framer::Titlebar);
  EXPECT_EQ(control.calls[4].flags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(control.calls[5].flags, DISPATCH_PROPERTYGET);
  EXPECT_EQ(control.calls[6].member, framer::Save);
  EXPECT_EQ(control.calls[6].args.size(), 4u);
}

}  // namespace
}  // namespace qdx
