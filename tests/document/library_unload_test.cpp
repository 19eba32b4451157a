// The QDXDocW library's load and unload as a host does them with dlopen and dlclose:
// unloading runs the translator's finalization, which offers the missing-translations
// log when the host runs with -LOGMISSING.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/unicode.h"
#include "platform/i18n/dictionary.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "tests/common/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(DocumentLibrary, UnloadOffersTheMissingTranslations) {
  const fs::path folder = qdx::test::makeTempDir("localisation");
  qdx::RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Quendrel")
      .writeString(u"Path", qdx::utf8ToUtf16(folder.string()));
  qdx::test::writeFile(folder / "QuendrelINTL.ini", "[ProgramsToTranslate]\nP1=All\n");
  qdx::DictionarySource source;
  source.entries = {{u"Close", u"Schließen"}};
  qdx::test::writeFile(folder / "Quendrel.mld", qdx::compileDictionary(source));
  qdx::overrideCommandLine({u"/opt/crm/Quendrel.exe", u"-LOGMISSING"});
  qdx::prompt_script::force(true);
  const fs::path log = folder / "missingtranslations.txt";
  qdx::prompt_script::pushAnswer(qdx::PromptAnswer{IDOK, qdx::utf8ToUtf16(log.string())});

  const std::string library = (qdx::test::libDir() / "QDXDocW.so").string();
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(handle) << dlerror();
  EXPECT_TRUE(qdx::prompt_script::recorded().empty());  // nothing asked while loaded
  ASSERT_EQ(dlclose(handle), 0);
  void* still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still) dlclose(still);
  ASSERT_FALSE(still) << "the library stayed loaded";

  const auto prompts = qdx::prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].kind, qdx::PromptKind::SaveFile);
  EXPECT_EQ(prompts[0].caption, u"Save Missing Translations");
  EXPECT_TRUE(fs::is_regular_file(log));
  qdx::overrideCommandLine({});
}

}  // namespace
