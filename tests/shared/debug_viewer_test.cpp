// The debug-viewer client against a test window of the viewer's class.
#include "shared/debug_viewer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/message.h"
#include "tests/common/test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes bytesOf(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

Bytes withText(Bytes head, std::string_view text) {
  head.insert(head.end(), text.begin(), text.end());
  head.push_back(0);
  head.push_back(0);
  return head;
}

// A window named like the viewer that keeps every payload it receives.
struct TestViewer {
  std::vector<Bytes> received;
  std::vector<DWORD> sizes;
  qdx::MessageWindow window{u"TfmDebug", u"", [this](HWND, UINT m, WPARAM, LPARAM lp) -> LRESULT {
                              if (m != WM_COPYDATA) return 0;
                              const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
                              const auto* p = static_cast<const BYTE*>(cds->lpData);
                              received.emplace_back(p, p + cds->cbData);
                              sizes.push_back(cds->cbData);
                              return 1;
                            }};
};

TEST(DebugViewer, AMessageHasTheDocumentedLayout) {
  TestViewer viewer;
  qdx::SendDebugEx("abc", 2);
  ASSERT_EQ(viewer.received.size(), 1u);
  EXPECT_EQ(viewer.sizes[0], 7u);
  EXPECT_EQ(viewer.received[0], bytesOf({0x01, 0x03, 'a', 'b', 'c', 0x00, 0x00}));
}

TEST(DebugViewer, MethodsNestAsATreePerThread) {
  TestViewer viewer;
  qdx::SendMethodEnter("Merge");
  qdx::SendDebug("x");
  qdx::SendMethodExit("Merge");
  qdx::SendMethodExit("Stray");  // an exit without an enter leaves the indentation empty
  EXPECT_EQ(qdx::DebugIndentation(), "");
  ASSERT_EQ(viewer.received.size(), 4u);
  EXPECT_EQ(viewer.received[0], withText(bytesOf({1, 3}), "    Entering Merge"));
  EXPECT_EQ(viewer.received[1], withText(bytesOf({1, 3}), "    x"));
  EXPECT_EQ(viewer.received[2], withText(bytesOf({1, 3}), "    Exiting Merge"));
  EXPECT_EQ(viewer.received[3], withText(bytesOf({1, 3}), "Exiting Stray"));
}

TEST(DebugViewer, LinesFromAWorkerThreadArriveByteForByte) {
  TestViewer viewer;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    qdx::SendMethodEnter("WatchWord");
    qdx::SendDebugEx("\xE4nderung", 0);  // ANSI text goes as it is
    done = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
    qdx::processMessages();
  }
  worker.join();
  EXPECT_EQ(qdx::DebugIndentation(), "");  // the worker's indentation is its own
  ASSERT_EQ(viewer.received.size(), 2u);
  EXPECT_EQ(viewer.received[1], withText(bytesOf({1, 1}), "    \xE4nderung"));
}

TEST(DebugViewer, WithoutAViewerNothingIsSentAndNothingStarted) {
  // A blank registry value falls back to the program beside the library, which is absent.
  qdx::RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge\\Debug")
      .writeString(u"FilePath", u"   ");
  EXPECT_EQ(qdx::DebugViewerProgram().substr(qdx::DebugViewerProgram().size() - 14),
            "QDXMMDebug.exe");
  EXPECT_EQ(qdx::StartDebugViewer(), nullptr);
  qdx::SendDebug("lost");  // silently
  EXPECT_EQ(FindWindowW(u"TfmDebug", nullptr), nullptr);

  const auto viewer = qdx::test::makeTempDir("viewer") / "viewer";
  qdx::RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge\\Debug")
      .writeString(u"FilePath", qdx::utf8ToUtf16(viewer.string()));
  EXPECT_EQ(qdx::DebugViewerProgram(), viewer.string());
}

}  // namespace
