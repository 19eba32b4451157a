// The browser library's loader: a library that is missing or lacks the entry point is
// an error that names it, not a crash at the first page.
#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "platform/browser/page_view.h"
#include "platform/com/com_error.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(PageViewLoader, ALibraryThatCannotServeIsAnErrorNamingIt) {
  struct Case {
    std::filesystem::path library;
    const char* reason;
  };
  const Case cases[] = {
      {test::libDir() / "missing" / kBrowserLibrary, "No such file"},
      // A library of ours without the entry point.
      {test::libDir() / "libqdxplatform.so", kCreatePageViewEntry},
  };
  for (const Case& c : cases) {
    try {
      LoadPageViewLibrary(c.library);
      ADD_FAILURE() << "loaded " << c.library;
    } catch (const ComError& error) {
      EXPECT_EQ(error.hr(), CO_E_DLLNOTFOUND);
      const std::string text = utf16ToUtf8(error.description());
      EXPECT_NE(text.find(c.library.string()), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace qdx
