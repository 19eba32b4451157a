// The dictionary formats: source text, compiled form, corrupt files, pseudo-translation.
#include "platform/i18n/dictionary.h"

#include <gtest/gtest.h>

#include "platform/base/code_page.h"
#include "tests/common/test_support.h"

namespace {

using qdx::DictionaryError;

const char* kSource = R"(# German
language 1031

msgid "Close"
msgstr "Schlie\u00dfen"

msgid "Mail Merge Progress"
msgstr "Serienbrief-"
       "Fortschritt"

# not translated yet: left out
msgid "Cancel"
msgstr ""

msgid "Line\none \"quoted\""
msgstr "Zeile\neins \"zitiert\""
)";

TEST(DictionarySource, ParsesEntriesContinuationsEscapesAndSkipsUntranslated) {
  const auto source = qdx::parseDictionarySource(kSource);
  EXPECT_EQ(source.language, 1031u);
  ASSERT_EQ(source.entries.size(), 3u);
  EXPECT_EQ(source.entries[0].original, u"Close");
  EXPECT_EQ(source.entries[0].translation, u"Schließen");
  EXPECT_EQ(source.entries[1].translation, u"Serienbrief-Fortschritt");
  EXPECT_EQ(source.entries[2].original, u"Line\none \"quoted\"");

  // Beyond the first plane a character is escaped as its two UTF-16 halves.
  const auto smile = qdx::parseDictionarySource("msgid \"Smile\"\nmsgstr \"\\uD83D\\ude00!\"\n");
  ASSERT_EQ(smile.entries.size(), 1u);
  EXPECT_EQ(smile.entries[0].translation, u"\U0001F600!");
}

TEST(DictionarySource, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"msgid \"a\"\n", "line 1: msgid without msgstr"},
      {"msgid \"a\"\nmsgstr \"b\"\nmsgid \"a\"\nmsgstr \"c\"\n", "line 3: msgid given twice"},
      {"msgstr \"b\"\n", "line 1: msgstr without msgid"},
      {"msgid \"a\nmsgstr \"b\"\n", "line 1: expected a quoted string"},
      {"msgid \"\\q\"\nmsgstr \"b\"\n", "line 1: unknown escape \\q"},
      {"msgid \"a\"\nmsgstr \"b\"\nlanguage 7\n", "line 3: language must come before"},
      {"msgid \"\"\nmsgstr \"b\"\n", "line 1: empty msgid"},
      {"translate \"a\"\n", "line 1: unknown keyword"},
      {"msgid \"a\"\nmsgstr \"\\uD83D\"\n", "line 2: unpaired surrogate"},
      {"msgid \"a\"\nmsgstr \"\\uDE00\\uD83D\"\n", "line 2: unpaired surrogate"},
  };
  for (const auto& c : cases) {
    try {
      qdx::parseDictionarySource(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const DictionaryError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(CompiledDictionary, HasTheDocumentedLayoutAndRoundTrips) {
  qdx::DictionarySource source;
  source.language = 0x0407;
  source.entries = {{u"b", u"B"}, {u"a", u"\u00e4"}};
  const std::string bytes = qdx::compileDictionary(source);
  const std::string expected =
      std::string("QDXMLD\r\n") + std::string("\x01\x00\x00\x00", 4) +
      std::string("\x07\x04\x00\x00", 4) + std::string("\x02\x00\x00\x00", 4) +
      std::string("\x01\x00\x00\x00", 4) + "a" + std::string("\x02\x00\x00\x00", 4) + "\xC3\xA4" +
      std::string("\x01\x00\x00\x00", 4) + "b" + std::string("\x01\x00\x00\x00", 4) + "B";
  EXPECT_EQ(bytes, expected);

  const qdx::Dictionary dictionary(qdx::readCompiledDictionary(bytes));
  EXPECT_EQ(dictionary.language(), 0x0407u);
  ASSERT_NE(dictionary.find(u"a"), nullptr);
  EXPECT_EQ(*dictionary.find(u"a"), u"\u00e4");
  EXPECT_EQ(dictionary.find(u"c"), nullptr);

  const auto again = qdx::parseDictionarySource(qdx::formatDictionarySource(
      qdx::readCompiledDictionary(qdx::compileDictionary(qdx::parseDictionarySource(kSource)))));
  EXPECT_EQ(again.entries.size(), 3u);
}

TEST(CompiledDictionary, CorruptFilesAreRefused) {
  qdx::DictionarySource source;
  source.entries = {{u"a", u"1"}, {u"b", u"2"}};
  const std::string good = qdx::compileDictionary(source);
  std::string swapped = good;
  std::swap(swapped[24], swapped[34]);  // the two originals: now out of order
  std::string hugeCount = good;
  hugeCount[19] = '\x7F';
  const std::string cases[] = {
      "",      "QDXMLD\r\n", good.substr(0, good.size() - 1),      good + "x",
      swapped, hugeCount,    "PK\x03\x04 not a dictionary at all",
  };
  for (const auto& bytes : cases)
    EXPECT_THROW(qdx::readCompiledDictionary(bytes), DictionaryError) << bytes.size();
  EXPECT_THROW(qdx::Dictionary::load((qdx::test::makeTempDir() / "missing.mld").string()),
               DictionaryError);
}

TEST(PseudoTranslation, UpperAlternateAndPrefix) {
  EXPECT_EQ(qdx::pseudoTranslate("Close window", false, ""), "CLOSE WINDOW");
  EXPECT_EQ(qdx::pseudoTranslate("close it", true, ""), "ClOsE iT");
  EXPECT_EQ(qdx::pseudoTranslate("Close", false, "XX"), "XXCLOSE");
  EXPECT_EQ(qdx::pseudoTranslate("", false, ""), "");
  EXPECT_EQ(qdx::pseudoTranslate(qdx::wideToAnsi(u"größe"), false, ""), qdx::wideToAnsi(u"GRÖßE"));
}

}  // namespace
