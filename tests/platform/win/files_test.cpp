// Folders by the root rule, shell folders, module paths, temporary files, attributes,
// file times and file search.
#include "platform/win/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/date_time.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/win/process.h"
#include "platform/win/shell_folders.h"
#include "tests/common/test_support.h"
#include "tests/common/unprivileged.h"

namespace {

namespace fs = std::filesystem;

using qdx::test::ScopedEnv;

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(Root, QdxRootMovesEveryFolderUnderOneTree) {
  const fs::path root = qdx::test::rootDir();
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Data), root / "data");
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Config), root / "config");
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Cache), root / "cache");
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Runtime), root / "runtime");
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Machine), root / "machine");
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Documents), root / "documents");
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Temp), root / "temp");
  EXPECT_EQ(qdx::platformPath(qdx::PlatformDir::Cache, "spool"), root / "cache" / "qdx" / "spool");

  const fs::path made =
      qdx::platformPath(qdx::PlatformDir::Runtime, "a/b", qdx::CreateFolder::IfMissing);
  EXPECT_TRUE(fs::is_directory(made));
  for (fs::path p = made; p != root; p = p.parent_path()) EXPECT_EQ(modeOf(p), 0700u) << p;
}

TEST(Root, XdgFoldersWithoutQdxRoot) {
  const auto home = qdx::test::makeTempDir("home");
  ScopedEnv noRoot("QDX_ROOT", nullptr);
  ScopedEnv homeVar("HOME", home.c_str());
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv cache("XDG_CACHE_HOME", "/srv/cache");
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Data), home / ".local/share");
    EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Config), home / ".config");
    EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Cache), fs::path("/srv/cache"));
    EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Runtime), fs::path("/srv/cache/qdx-runtime"));
    EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Machine), fs::path("/var/lib"));
    EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Documents), home / "Documents");
  }
  fs::create_directories(home / ".config");
  qdx::test::writeFile(home / ".config/user-dirs.dirs",
                       "# made by a tool\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(qdx::platformDir(qdx::PlatformDir::Documents), home / "Dokumente");
}

TEST(ShellFolders, FollowTheRootRuleAndAreMadeOnRequest) {
  const fs::path root = qdx::test::rootDir();
  EXPECT_EQ(qdx::shellFolderPath(qdx::ShellFolder::UserAppData), root / "data");
  EXPECT_EQ(qdx::shellFolderPath(qdx::ShellFolder::CommonAppData), root / "machine");
  EXPECT_EQ(qdx::specialFolderPath(CSIDL_PERSONAL), root / "documents");
  EXPECT_FALSE(fs::exists(root / "documents"));
  EXPECT_EQ(qdx::specialFolderPath(CSIDL_PERSONAL | CSIDL_FLAG_CREATE), root / "documents");
  EXPECT_TRUE(fs::is_directory(root / "documents"));
  EXPECT_EQ(modeOf(root / "documents"), 0700u);
  EXPECT_EQ(qdx::specialFolderPath(0x0024), fs::path());  // a folder this layer does not place

  // A folder that cannot be made is an empty answer, not an exception.
  qdx::test::writeFile(root / "blocker", "x");
  ScopedEnv root2("QDX_ROOT", (root / "blocker").c_str());
  EXPECT_EQ(qdx::shellFolderPath(qdx::ShellFolder::UserAppData, qdx::CreateFolder::IfMissing),
            fs::path());
}

TEST(Files, ModuleAndProgramPaths) {
  const fs::path program = qdx::hostProgramPath();
  EXPECT_TRUE(program.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(program));
  // A function of this program lives in the program; one of the platform library in it.
  EXPECT_EQ(qdx::modulePath(reinterpret_cast<const void*>(&modeOf)), program);
  const fs::path library = qdx::modulePath(reinterpret_cast<const void*>(&qdx::newGuidText));
  EXPECT_TRUE(library.is_absolute());
  EXPECT_THAT(library.filename().string(), testing::StartsWith("libqdxplatform.so"));
}

TEST(Files, TemporaryFilesAreNewAndOwnerOnly) {
  char16_t buffer[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::u16string(buffer, length),
            qdx::utf8ToUtf16((qdx::test::rootDir() / "temp").string() + "/"));
  EXPECT_EQ(GetTempPathW(2, buffer), length + 1);

  const auto dir = qdx::test::makeTempDir("tmpfiles");
  const std::u16string folder = qdx::utf8ToUtf16(dir.string());
  std::set<std::u16string> names;
  for (int i = 0; i < 20; ++i) {
    char16_t name[MAX_PATH];
    ASSERT_NE(GetTempFileNameW(folder.c_str(), u"QDXLONG", 0, name), 0u);
    const fs::path file = qdx::utf16ToUtf8(name);
    EXPECT_TRUE(names.insert(name).second);
    EXPECT_EQ(file.parent_path(), dir);
    EXPECT_THAT(file.filename().string(), testing::MatchesRegex("QDX[0-9A-F]+\\.TMP"));
    EXPECT_EQ(modeOf(file), 0600u);
  }
  char16_t name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameW(folder.c_str(), u"ab", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(qdx::utf16ToUtf8(name), (dir / "ab1A2B.TMP").string());
  EXPECT_FALSE(fs::exists(dir / "ab1A2B.TMP"));  // with a given number only the name is made
  EXPECT_EQ(GetTempFileNameW(u"/nonexistent/folder", u"x", 0, name), 0u);

  const fs::path a = qdx::createTempFile(dir, "job-", ".qmd");
  const fs::path b = qdx::createTempFile(dir, "job-", ".qmd");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.extension(), ".qmd");
  EXPECT_EQ(modeOf(a), 0600u);
  const fs::path c = qdx::createTempFolder(dir, "Job ");
  const fs::path d = qdx::createTempFolder(dir, "Job ");
  EXPECT_NE(c, d);
  EXPECT_TRUE(fs::is_directory(c) && fs::is_empty(c));
  EXPECT_EQ(c.parent_path(), dir);
  EXPECT_EQ(modeOf(c), 0700u);
  EXPECT_THROW(qdx::createTempFolder(dir / "missing", "Job "), fs::filesystem_error);
  EXPECT_THAT(
      qdx::utf16ToUtf8(qdx::newGuidText()),
      testing::MatchesRegex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}"));
}

TEST(Files, MoveFileNoReplaceNeverReplacesTheTarget) {
  const auto base = qdx::test::makeTempDir("move");
  const fs::path dir = base / "from", to = base / "to";
  fs::create_directory(dir);
  fs::create_directory(to);
  const auto move = [&](const char* a, const char* b, std::error_code& e) {
    qdx::MoveFileNoReplace(dir / a, to / b, e);
  };
  qdx::test::writeFile(dir / "a", "source");
  qdx::test::writeFile(to / "b", "there first");
  std::error_code error;
  move("a", "b", error);
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(qdx::test::readFile(dir / "a"), "source");
  EXPECT_EQ(qdx::test::readFile(to / "b"), "there first");
  move("missing", "d", error);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  move("a", "c", error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(qdx::test::readFile(to / "c"), "source");
}

// A move to another file system is a copy: when that file system fills up, the target's
// name is left free (no short or empty letter under it), the source stays, and nothing
// else is left there.
TEST(Files, AMoveOntoAFullFileSystemLeavesNothingUnderTheTargetsName) {
  qdx::test::SmallFileSystem full(64 * 1024);
  if (!full.mounted()) GTEST_SKIP() << full.reason();
  const auto dir = qdx::test::makeTempDir("move-full");
  const std::string big(256 * 1024, 'L'), small(1024, 's');
  qdx::test::writeFile(dir / "big.doc", big);
  qdx::test::writeFile(dir / "small.doc", small);
  std::error_code error;
  qdx::MoveFileNoReplace(dir / "big.doc", full.path() / "big.doc", error);
  EXPECT_EQ(error, std::errc::no_space_on_device) << error.message();
  EXPECT_TRUE(fs::is_empty(full.path()));
  EXPECT_EQ(qdx::test::readFile(dir / "big.doc"), big);
  qdx::CopyFileNoReplace(dir / "big.doc", full.path() / "copy.doc", error);
  EXPECT_EQ(error, std::errc::no_space_on_device) << error.message();
  EXPECT_TRUE(fs::is_empty(full.path()));
  // What fits still moves, whole.
  qdx::MoveFileNoReplace(dir / "small.doc", full.path() / "small.doc", error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(qdx::test::readFile(full.path() / "small.doc"), small);
  EXPECT_FALSE(fs::exists(dir / "small.doc"));
}

// A taken name is kept and the new file numbered after it; a failure other than a taken
// name ends the search at once.
TEST(Files, PlaceUnderFreeNameNumbersATakenName) {
  const auto dir = qdx::test::makeTempDir("free-name");
  const auto write = [&](const char* text) {
    return [text](const fs::path& file, std::error_code& error) {
      try {
        qdx::writeFileAtomically(file, text, qdx::FileAccess::Shared, qdx::Durability::Unsynced,
                                 qdx::Existing::Keep);
      } catch (const std::system_error& e) {
        error = e.code();
      }
    };
  };
  std::error_code error;
  const fs::path target = dir / "Letter (Ann Lee).doc";
  EXPECT_EQ(qdx::placeUnderFreeName(target, write("1"), error), target);
  EXPECT_EQ(qdx::placeUnderFreeName(target, write("2"), error), dir / "Letter (Ann Lee) (2).doc");
  EXPECT_EQ(qdx::placeUnderFreeName(target, write("3"), error), dir / "Letter (Ann Lee) (3).doc");
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(qdx::test::readFile(target), "1");
  EXPECT_EQ(qdx::test::readFile(dir / "Letter (Ann Lee) (2).doc"), "2");
  int calls = 0;
  qdx::placeUnderFreeName(
      dir / "missing" / "x.doc",
      [&](const fs::path& file, std::error_code& e) {
        ++calls;
        write("4")(file, e);
      },
      error);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory) << error.message();
  EXPECT_EQ(calls, 1);
}

// A name near or past the file system's limit, in any script, is placed twice into one
// folder: each copy gets a name that fits, its stem cut between two characters and its
// number and extension kept.
TEST(Files, PlaceUnderFreeNameFitsLongNames) {
  const auto dir = qdx::test::makeTempDir("long-name");
  const auto repeat = [](std::string_view part, std::size_t bytes) {
    std::string text;
    while (text.size() + part.size() <= bytes) text += part;
    return text;
  };
  const std::string kDoc = ".doc";
  // Names of 254 bytes (the name fits, its number does not) up to 298 (neither fits).
  const std::vector<std::pair<const char*, std::string>> stems = {
      {"Latin, fits until numbered", repeat("a", 250)},
      {"Latin with spaces", repeat("ab ", 252)},
      {"Cyrillic", "Letter (" + repeat("Анна Смирнова ", 292)},
      {"Chinese", "L" + repeat("王小明", 253)},
      {"Greek", repeat("Ελένη ", 270)},
      {"outside the BMP", "Le" + repeat("😀", 251)},
  };
  for (const auto& [label, stem] : stems) {
    SCOPED_TRACE(label);
    const fs::path folder = dir / label;
    fs::create_directory(folder);
    const fs::path target = folder / (stem + kDoc);
    std::vector<fs::path> placed;
    for (const char* text : {"first", "second"}) {
      std::error_code error;
      placed.push_back(qdx::placeUnderFreeName(
          target,
          [text](const fs::path& file, std::error_code& e) {
            try {
              qdx::writeFileAtomically(file, text, qdx::FileAccess::Shared,
                                       qdx::Durability::Unsynced, qdx::Existing::Keep);
            } catch (const std::system_error& failure) {
              e = failure.code();
            }
          },
          error));
      ASSERT_FALSE(error) << error.message();
    }
    ASSERT_NE(placed[0], placed[1]);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const std::string name = placed[i].filename().string();
      EXPECT_LE(name.size(), 255u) << name;
      // Whole characters only: the name converts to UTF-16 and back unchanged.
      EXPECT_EQ(qdx::utf16ToUtf8(qdx::utf8ToUtf16(name)), name);
      const std::string ending = i == 0 ? kDoc : " (2)" + kDoc;
      ASSERT_TRUE(name.ends_with(ending)) << name;
      // The stem kept is the start of the one asked for, as long as the limit allows.
      const std::string kept = name.substr(0, name.size() - ending.size());
      EXPECT_TRUE(stem.starts_with(kept)) << name;
      EXPECT_TRUE(kept == stem || kept.size() + ending.size() > 255u - 4) << name;
      EXPECT_EQ(qdx::test::readFile(placed[i]), i == 0 ? "first" : "second");
    }
    EXPECT_TRUE(stem.size() + kDoc.size() > 255 || placed[0] == target) << placed[0];
  }
}

// A letter's name past the limit loses graphemes from the end of its recipient's part
// only: the time stamp after it, the number and the extension stay whole, and no letter
// is parted from its combining mark nor an emoji from its modifier. The limit is the
// held folder's.
TEST(Files, PlaceUnderFreeNameCutsOnlyTheNamedPartBetweenGraphemes) {
  const auto dir = qdx::test::makeTempDir("cut-name");
  const std::string stamp = ") 12-18-2026 11.40.31 AM";
  const auto repeat = [](std::string_view part, std::size_t bytes) {
    std::string text;
    while (text.size() + part.size() <= bytes) text += part;
    return text;
  };
  const std::vector<std::pair<const char*, std::string>> recipients = {
      {"e and a combining acute", repeat("e\u0301", 260)},
      {"Devanagari with a vowel sign", repeat("\u0915\u093F", 260)},
      {"emoji with a skin tone", repeat("\U0001F44D\U0001F3FD", 260)},
      {"Latin", repeat("a", 260)},
  };
  const qdx::FolderHandle held(dir);
  for (const auto& [label, recipient] : recipients) {
    SCOPED_TRACE(label);
    for (const std::string& start : {std::string("Letter ("), std::string("L (") + "x"}) {
      const std::string stem = start + recipient + stamp;
      const fs::path name = stem + ".doc";
      const std::size_t cutEnd = stem.rfind(") ");
      std::vector<std::string> placed;
      for (int copy = 0; copy < 2; ++copy) {
        std::error_code error;
        const fs::path at = qdx::placeUnderFreeName(
            held, name,
            [&](const fs::path& file, std::error_code& e) {
              EXPECT_EQ(file, file.filename());
              try {
                qdx::AtomicFile f(held, file.native(), qdx::FileAccess::Shared);
                f.write("x");
                f.commit(qdx::Existing::Keep);
              } catch (const std::system_error& failure) {
                e = failure.code();
              }
            },
            error, cutEnd);
        ASSERT_FALSE(error) << error.message();
        placed.push_back(at.string());
      }
      for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::string& got = placed[i];
        EXPECT_LE(got.size(), 255u) << got;
        const std::string ending = stamp + (i == 0 ? "" : " (2)") + ".doc";
        ASSERT_TRUE(got.ends_with(ending)) << got;
        const std::string head = got.substr(0, got.size() - ending.size());
        ASSERT_TRUE(stem.starts_with(head)) << got;
        // Cut where ICU puts a boundary between two graphemes, and only as far as needed.
        EXPECT_EQ(qdx::utf8GraphemePrefixLength(stem, head.size()), head.size()) << got;
        EXPECT_GT(head.size() + ending.size() + 8, 255u) << got;
      }
    }
  }
}

// A folder's name is numbered at its end, dots and all.
TEST(Files, PlaceUnderFreeNameNumbersAFolderAtItsEnd) {
  const auto dir = qdx::test::makeTempDir("folder-name");
  const qdx::FolderHandle held(dir);
  fs::create_directory(dir / "U1 (12-18-2026 11.40.31 AM) 7");
  std::error_code error;
  const fs::path at = qdx::placeUnderFreeName(
      held, "U1 (12-18-2026 11.40.31 AM) 7",
      [&](const fs::path& name, std::error_code& e) {
        if (::mkdirat(held.fd(), name.c_str(), 0700) != 0) e.assign(errno, std::generic_category());
      },
      error, std::string::npos, qdx::NameOf::Folder);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(at, "U1 (12-18-2026 11.40.31 AM) 7 (2)");
  EXPECT_TRUE(fs::is_directory(dir / at));
}

// The numbered names are predictable: with the name and every one of "(2)" to "(999)"
// planted (a folder, a link, a file), the folder takes a random name, which no one can
// have planted, and which the name's owner tells from another's.
TEST(Files, PlaceUnderFreeNameTakesARandomNameOnceEveryNumberIsTaken) {
  const auto dir = qdx::test::makeTempDir("planted-names");
  const qdx::FolderHandle held(dir);
  const std::string asked = "U1 (12-18-2026 11.40.31 AM) 7";
  for (int n = 1; n < 1000; ++n) {
    const fs::path at = dir / (n == 1 ? asked : asked + " (" + std::to_string(n) + ")");
    if (n % 3 == 0)
      fs::create_directory_symlink(dir, at);
    else if (n % 3 == 1)
      fs::create_directory(at);
    else
      qdx::test::writeFile(at, "planted");
  }
  std::vector<std::string> placed;
  for (int job = 0; job < 2; ++job) {
    std::error_code error;
    const fs::path at = qdx::placeUnderFreeName(
        held, asked,
        [&](const fs::path& name, std::error_code& e) {
          if (::mkdirat(held.fd(), name.c_str(), 0700) != 0)
            e.assign(errno, std::generic_category());
        },
        error, std::string::npos, qdx::NameOf::Folder);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / at))) << at;
    EXPECT_TRUE(qdx::isFreeFolderNameOf(at.string(), asked)) << at;
    placed.push_back(at.string());
  }
  EXPECT_NE(placed[0], placed[1]);

  struct Case {
    const char* name;
    bool free;
  };
  for (const Case& c :
       {Case{"U1 (2)", true}, Case{"U1 (999)", true}, Case{"U1 (1000)", true},
        Case{"U1 {3F2504E0-4F89-41D3-9A0C-0305E82C3301}", true}, Case{"U1", false},
        Case{"U1 (0)", false}, Case{"U1 (02)", false}, Case{"U1 ()", false}, Case{"U1 (2) ", false},
        Case{"U1 (x)", false}, Case{"U1 {not a guid}", false}, Case{"U10 (2)", false},
        Case{"U2 (2)", false}})
    EXPECT_EQ(qdx::isFreeFolderNameOf(c.name, "U1"), c.free) << c.name;
}

// Only folders a killed process left in use are taken away: not one a live holder
// holds, nor one released as work ended (its files are kept on purpose), nor one
// never marked, nor one of another name.
TEST(Files, OnlyTheFoldersOfKilledProcessesAreAbandoned) {
  const auto dir = qdx::test::makeTempDir("abandoned");
  for (const char* name :
       {"U1 (killed)", "U1 (live)", "U1 (ended)", "U1 (unmarked)", "U2 (killed)"})
    fs::create_directory(dir / name);
  const auto killedHolder = [&](const char* name) {
    qdx::test::writeFile(dir / name / "letter.doc", "merged");
    const pid_t child = ::fork();
    if (child == 0) {
      qdx::FolderInUse held(dir / name);
      ::_exit(0);  // no release, as a kill leaves it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  };
  killedHolder("U1 (killed)");
  killedHolder("U2 (killed)");
  qdx::FolderInUse live(dir / "U1 (live)");
  {
    qdx::FolderInUse ended(dir / "U1 (ended)");
    qdx::test::writeFile(dir / "U1 (ended)" / "kept.doc", "kept");
    ended.release();
  }
  // A second hold of a held folder fails, also in one process.
  EXPECT_THROW(qdx::FolderInUse(dir / "U1 (live)"), std::system_error);
  qdx::removeAbandonedFolders(dir, "U1 (");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.insert(entry.path().filename());
  EXPECT_EQ(left,
            (std::set<std::string>{"U1 (live)", "U1 (ended)", "U1 (unmarked)", "U2 (killed)"}));
  EXPECT_EQ(qdx::test::readFile(dir / "U1 (ended)" / "kept.doc"), "kept");
  live.release();
  EXPECT_FALSE(fs::exists(dir / "U1 (live)" / ".in-use"));
}

TEST(Files, MoveFileWRenamesButNeverReplaces) {
  const auto dir = qdx::test::makeTempDir("movew");
  qdx::test::writeFile(dir / "a", "source");
  qdx::test::writeFile(dir / "b", "there first");
  const auto wide = [&](const char* name) { return qdx::utf8ToUtf16((dir / name).string()); };
  struct Case {
    const char* source;
    const char* target;
    DWORD error;
  };
  for (const Case& c :
       {Case{"a", "b", ERROR_ALREADY_EXISTS}, Case{"missing", "c", ERROR_FILE_NOT_FOUND},
        Case{"a", "nofolder/c", ERROR_PATH_NOT_FOUND}}) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
    EXPECT_FALSE(MoveFileW(wide(c.source).c_str(), wide(c.target).c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(qdx::test::readFile(dir / "a"), "source");
  EXPECT_EQ(qdx::test::readFile(dir / "b"), "there first");
  EXPECT_TRUE(MoveFileW(wide("a").c_str(), wide("c").c_str()));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(qdx::test::readFile(dir / "c"), "source");
}

TEST(Files, AttributesTimesAndSearch) {
  qdx::test::alsoRunUnprivileged();
  const auto dir = qdx::test::makeTempDir("search");
  qdx::test::writeFile(dir / "One.txt", "12345");
  qdx::test::writeFile(dir / "two.TXT", "");
  qdx::test::writeFile(dir / "three.log", "");
  fs::create_directory(dir / "sub");
  chmod((dir / "two.TXT").c_str(), 0400);

  EXPECT_EQ(GetFileAttributesW(qdx::utf8ToUtf16((dir / "sub").string()).c_str()),
            FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(qdx::utf8ToUtf16((dir / "two.TXT").string()).c_str()),
            FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesW(qdx::utf8ToUtf16((dir / "One.txt").string()).c_str()),
            FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(qdx::utf8ToUtf16((dir / "none").string()).c_str()),
            INVALID_FILE_ATTRIBUTES);

  const auto info = qdx::fileInfo(dir / "One.txt");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5u);
  const auto written = qdx::fromFileTime(info->lastWriteTime);
  EXPECT_LT(std::chrono::abs(written - std::chrono::system_clock::now()), std::chrono::seconds(10));

  auto list = [&](const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW(qdx::utf8ToUtf16((dir / pattern).string()).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(qdx::utf16ToUtf8(data.cFileName));
    while (FindNextFileW(h, &data));
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    return names;
  };
  EXPECT_THAT(list("*.*"),
              testing::ElementsAre(".", "..", "One.txt", "sub", "three.log", "two.TXT"));
  EXPECT_THAT(list("*.txt"), testing::ElementsAre("One.txt", "two.TXT"));
  EXPECT_THAT(list("t?o.*"), testing::ElementsAre("two.TXT"));
  EXPECT_THAT(list("*.doc"), testing::IsEmpty());
  // Brackets are no wildcards: a name with them is found as written, and only it.
  qdx::test::writeFile(dir / "a[1].txt", "");
  qdx::test::writeFile(dir / "a1.txt", "");
  EXPECT_THAT(list("a[1].txt"), testing::ElementsAre("a[1].txt"));
  EXPECT_THAT(list("a[1]*"), testing::ElementsAre("a[1].txt"));
}

}  // namespace
