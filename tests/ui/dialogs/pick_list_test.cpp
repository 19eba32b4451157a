// The pick-list dialog on the sample pick lists over both transports, the failure
// texts of the data dialogs, the owner window the dialogs share, and the streamable
// pick-list items.
#include "ui/dialogs/pick_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QPushButton>
#include <QTreeWidget>

#include "platform/base/unique_fd.h"
#include "platform/com/ole_error.h"
#include "platform/vcl/classes.h"
#include "platform/win/qt_window.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "ui/dialogs/edit_notes.h"
#include "ui/dialogs/mr_pick_list_items.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx {
namespace {

using test::Transport;

class PickListDialog : public test::DataDialogs {
 protected:
  static std::vector<std::u16string> captions(TFormPickList& form) {
    auto* list = form.findChild<QTreeWidget*>("ListViewItems");
    std::vector<std::u16string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts.push_back(list->topLevelItem(i)->text(0).toStdU16String());
    return texts;
  }
  static void load(TFormPickList& form, Transport transport, const char16_t* name,
                   const std::u16string& user, int selected) {
    connect(form, transport);
    form.LoadPickList(name, user, selected);
    if (transport == Transport::Http) form.Binding().WaitForHTTP();
  }
};

TEST_F(PickListDialog, AdminsAndTheUsersItemsUnderTheNoneRow) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    TFormPickList form;
    load(form, transport, u"meeting regarding", u"UQDX10000001", 0);
    // Sorted by text; the other user's item is not there.
    EXPECT_EQ(captions(form),
              (std::vector<std::u16string>{u"<None>", u"Budget Planning", u"Contract Review",
                                           u"Demo", u"Kick-off", u"Quarterly Review"}));
    auto* list = form.findChild<QTreeWidget*>("ListViewItems");
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(list->topLevelItem(0)->data(0, plrID).toString(), QStringLiteral("NONE"));
    EXPECT_EQ(list->topLevelItem(0)->data(0, plrDefaultIndex).toString(), QStringLiteral("-1"));
    EXPECT_EQ(list->topLevelItem(2)->data(0, plrRowNumber).toString(), QStringLiteral("2"));
    EXPECT_EQ(list->topLevelItem(2)->data(0, plrDefaultIndex).toString(), QStringLiteral("0"));
    EXPECT_TRUE(form.findChild<QPushButton*>("BTN_OK")->isEnabled());
    EXPECT_EQ(form.SelectedIndex(), 0);
    EXPECT_EQ(form.SelectedText(), u"");
    EXPECT_TRUE(boxes().empty());
  }
}

TEST_F(PickListDialog, APreselectedItemIsTheAnswerUntilAnotherIsPicked) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    TFormPickList form;
    load(form, transport, u"Priorities", u"UQDX10000001", 2);
    EXPECT_EQ(form.SelectedIndex(), 2);
    EXPECT_EQ(form.SelectedText(), u"Low");  // High, Low, Medium
    PromptAnswer answer;
    answer.workForm = [](QWidget& f) {
      auto* list = f.findChild<QTreeWidget*>("ListViewItems");
      list->setCurrentItem(list->topLevelItem(3));
      return static_cast<int>(mrOk);
    };
    prompt_script::pushAnswer(answer);
    EXPECT_EQ(ShowModalFix(form), mrOk);
    EXPECT_EQ(form.SelectedIndex(), 3);
    EXPECT_EQ(form.SelectedText(), u"Medium");

    // Beyond the items: nothing selected, the index kept.
    TFormPickList beyond;
    load(beyond, transport, u"Priorities", u"UQDX10000001", 9);
    EXPECT_EQ(beyond.SelectedIndex(), 9);
    EXPECT_TRUE(beyond.findChild<QTreeWidget*>("ListViewItems")->selectedItems().isEmpty());

    // A list without items for anyone: the none row only.
    TFormPickList empty;
    load(empty, transport, u"No Such List", u"O'Brien", 0);
    EXPECT_EQ(captions(empty), std::vector<std::u16string>{u"<None>"});
  }
}

TEST_F(PickListDialog, ARefusedConnectionIsShownWithTheServerName) {
  // A port nobody listens on: bound, then closed.
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  socket.reset();
  TFormPickList form;
  form.SetTransportType(ttHTTP);
  form.SetConnectionString(
      utf8ToUtf16("http://127.0.0.1:" + std::to_string(port) + "/crm/QDXMailMergeServer.ashx"));
  form.LoadPickList(u"Priorities", u"ADMIN", 0);
  form.Binding().WaitForHTTP();
  EXPECT_EQ(boxes(),
            std::vector<std::u16string>{u"Unable to connect to the Internet server 127.0.0.1:" +
                                        utf8ToUtf16(std::to_string(port)) + u"."});
  EXPECT_FALSE(form.findChild<QPushButton*>("BTN_OK")->isEnabled());
}

TEST(DataDialogTexts, HTTPFailures) {
  // A path in any script is named whole.
  const std::u16string url =
      u"http://crm.example.test/\u0441\u0440\u043C/QDXMailMergeServer.ashx?method=GetRecords";
  struct Case {
    std::function<void()> raise;
    std::u16string text;
  };
  const Case cases[] = {
      {[] { throw data_binder::EHTTPStatusError("s", 405, u"Method Not Allowed"); },
       u"There was an error accessing the following URL: " + url + u". The URL may be incorrect."},
      {[] { throw data_binder::EHTTPStatusError("s", 500, u"Internal Server Error"); },
       u"There was an HTTP error: Internal Server Error (500)"},
      {[] { throw EHTTPStatusError("s", 404, u"Not Found"); },
       u"There was an HTTP error: Not Found (404)"},
      {[] { throw EOleSysError("o", static_cast<HRESULT>(0x80072EE7)); },
       u"The server name or address could not be resolved: " + url},
      {[] { throw EOleSysError("o", static_cast<HRESULT>(0x800C0004)); },
       u"Unable to connect to the Internet server CRM.EXAMPLE.TEST."},
      {[] { throw std::runtime_error("plain"); }, u"plain"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
    } catch (const std::exception& e) {
      EXPECT_EQ(HTTPErrorText(e, url), c.text);
    }
  }
  try {
    throw EOleSysError("o", static_cast<HRESULT>(0x80072EFD));
  } catch (const std::exception& e) {
    EXPECT_EQ(HTTPErrorText(e, u"not a url"), u"Unable to connect to the Internet server.");
  }
}

TEST_F(PickListDialog, DialogsThatOpenOthersAreTheirOwnerWhileTheyLive) {
  QWidget host;
  const HWND hostWindow = registerQtWindow(&host, u"TmdiMain");
  SetLibraryOwnerWnd(hostWindow);
  {
    TFormEditNotes notes;
    EXPECT_EQ(notes.parentWidget(), &host);
    EXPECT_EQ(LibraryOwnerWnd(), qtWindowHandle(&notes));
    TFormPickList list;
    EXPECT_EQ(list.parentWidget(), &notes);
    EXPECT_EQ(LibraryOwnerWnd(), qtWindowHandle(&list));
  }
  EXPECT_EQ(LibraryOwnerWnd(), hostWindow);
  SetLibraryOwnerWnd(reinterpret_cast<HWND>(0x4711));  // no window: no parent
  TFormPickList orphan;
  EXPECT_EQ(orphan.parentWidget(), nullptr);
  SetLibraryOwnerWnd(nullptr);
}

TEST(MRPickListItems, StreamableByNameAndAssigned) {
  // The library, loaded by another case of this program, may have registered its own.
  if (!vcl::GetClass("TMRPickListItems")) RegisterMRPickListItemsClasses();
  ASSERT_NE(vcl::GetClass("TMRPickListItems"), nullptr);
  ASSERT_NE(vcl::GetClass("TMRPickListItem"), nullptr);
  TMRPickListItems items;
  items.CurrentCulture = "de-DE";
  vcl::TStrings codes;
  codes.lines() = {"PRIO", "TITLE"};
  items.SetRequestedPickListCodes(codes);
  codes.lines().clear();  // a copy was taken
  TMRPickListItem& item = items.add();
  item.Value = u"Hoch";
  item.IsTranslated = true;
  item.PickListName = "Priorities";
  TMRPickListItems copy;
  copy.assign(items);
  EXPECT_EQ(copy.CurrentCulture, "de-DE");
  EXPECT_EQ(copy.RequestedPickListCodes().lines(), (std::vector<std::string>{"PRIO", "TITLE"}));
  TMRPickListItem other;
  other.assign(item);
  EXPECT_EQ(other.Value, u"Hoch");
  EXPECT_TRUE(other.IsTranslated);
  EXPECT_EQ(other.PickListName, "Priorities");
}

}  // namespace
}  // namespace qdx
