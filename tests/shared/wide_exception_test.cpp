#include "shared/wide_exception.h"

#include <gtest/gtest.h>

namespace qdx {
namespace {

TEST(WideException, KeepsTheWideTextAndItsAnsiForm) {
  try {
    throw EWideException(u"Datei \u201Cb\u00E9\u201D \u03A9 fehlt");
  } catch (const Exception& e) {  // caught through the platform's base class
    const auto& wide = dynamic_cast<const EWideException&>(e);
    EXPECT_EQ(wide.WideMessage(), u"Datei \u201Cb\u00E9\u201D \u03A9 fehlt");
    EXPECT_EQ(e.message(),
              "Datei \x93"
              "b\xE9\x94 ? fehlt");
    EXPECT_STREQ(e.what(),
                 "Datei \xE2\x80\x9C"
                 "b\xC3\xA9\xE2\x80\x9D ? fehlt");
  }
}

TEST(WideException, CreateFmtUsesTheWideFormatter) {
  const EWideException e(u"%s: %d of %.1f", {u"\u00C5se", 3, 2.5});
  EXPECT_EQ(e.WideMessage(), u"\u00C5se: 3 of 2.5");
  EXPECT_EQ(e.message(), "\xC5se: 3 of 2.5");
  EXPECT_THROW(EWideException(u"%d", {u"x"}), EConvertError);
}

}  // namespace
}  // namespace qdx
