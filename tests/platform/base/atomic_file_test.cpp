#include "platform/base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "tests/common/test_support.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::size_t entriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(AtomicFile, ReplacesTheTargetWithTheModeItsAccessAsks) {
  const fs::path dir = test::makeTempDir("atomic");
  const mode_t old = ::umask(027);
  struct Case {
    FileAccess access;
    mode_t mode;
  } cases[] = {{FileAccess::OwnerOnly, 0600}, {FileAccess::Shared, 0640}};
  for (const Case& c : cases) {
    const fs::path target = dir / "out.bin";
    test::writeFile(target, "old contents that are longer");
    writeFileAtomically(target, std::string("new\0bytes", 9), c.access);
    EXPECT_EQ(test::readFile(target), std::string("new\0bytes", 9));
    EXPECT_EQ(modeOf(target), c.mode);
    EXPECT_EQ(entriesIn(dir), 1u) << "no temporary file is left";
  }
  ::umask(old);
}

TEST(AtomicFile, AnAbandonedWriteLeavesTheTargetAsItWas) {
  const fs::path dir = test::makeTempDir("atomic");
  const fs::path target = dir / "keep.txt";
  test::writeFile(target, "original");
  {
    AtomicFile file(target, FileAccess::OwnerOnly);
    file.write("partial");
    EXPECT_TRUE(fs::exists(file.tempPath()));
  }
  EXPECT_EQ(test::readFile(target), "original");
  EXPECT_EQ(entriesIn(dir), 1u);
}

TEST(AtomicFile, KeepingTheTargetNeverReplacesAFileThatAppearedMeanwhile) {
  const fs::path dir = test::makeTempDir("atomic");
  const fs::path target = dir / "out.dot";
  {
    AtomicFile file(target, FileAccess::OwnerOnly);
    file.write("extracted");
    test::writeFile(target, "someone else's");  // after the caller's own check
    try {
      file.commit(Existing::Keep);
      ADD_FAILURE() << "replaced a file that appeared meanwhile";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::file_exists);
    }
  }
  EXPECT_EQ(test::readFile(target), "someone else's");
  EXPECT_EQ(entriesIn(dir), 1u) << "no temporary file is left";
  // Without a file in the way it lands as usual.
  writeFileAtomically(dir / "new.dot", "fresh", FileAccess::OwnerOnly, Durability::Synced,
                      Existing::Keep);
  EXPECT_EQ(test::readFile(dir / "new.dot"), "fresh");
}

TEST(AtomicFile, ALinkAtTheTargetIsReplacedNotFollowed) {
  const fs::path dir = test::makeTempDir("atomic");
  const fs::path victim = dir / "victim";
  test::writeFile(victim, "precious");
  fs::create_symlink(victim, dir / "out");
  writeFileAtomically(dir / "out", "written", FileAccess::OwnerOnly);
  EXPECT_EQ(test::readFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(dir / "out"));
  EXPECT_EQ(test::readFile(dir / "out"), "written");
}

// Without replacing: a name another writer holds keeps its file, and a name of the
// longest length a folder allows still gets its temporary file.
TEST(AtomicFile, ACommitWithoutReplacingKeepsAFileAlreadyThere) {
  const fs::path dir = test::makeTempDir("atomic");
  test::writeFile(dir / "taken.doc", "another job's letter");
  AtomicFile clash(dir / "taken.doc", FileAccess::Shared, Durability::Unsynced);
  clash.write("ours");
  try {
    clash.commit(Existing::Keep);
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_exists) << e.what();
  }
  EXPECT_EQ(test::readFile(dir / "taken.doc"), "another job's letter");

  const fs::path longest = dir / (std::string(251, 'n') + ".doc");
  AtomicFile file(longest, FileAccess::Shared, Durability::Unsynced);
  file.write("letter");
  file.commit(Existing::Keep);
  EXPECT_EQ(test::readFile(longest), "letter");
}

// Files named in a held folder: written, replaced or kept as by path, with their
// temporary files in that folder; a held folder that was removed takes none.
TEST(AtomicFile, FilesNamedInAHeldFolderLandInIt) {
  const fs::path dir = test::makeTempDir("atomic") / "held";
  fs::create_directory(dir);
  const mode_t old = ::umask(027);
  const FolderHandle folder(dir);
  {
    AtomicFile file(folder, "letter.doc", FileAccess::Shared, Durability::Unsynced);
    EXPECT_EQ(file.target(), dir / "letter.doc");
    EXPECT_EQ(file.tempPath().parent_path(), dir);
    file.write("first");
    file.commit(Existing::Keep);
  }
  EXPECT_EQ(modeOf(dir / "letter.doc"), 0640);
  {
    AtomicFile clash(folder, "letter.doc", FileAccess::Shared, Durability::Unsynced);
    clash.write("second");
    EXPECT_THROW(clash.commit(Existing::Keep), std::system_error);
  }
  AtomicFile replace(folder, "letter.doc", FileAccess::OwnerOnly);
  replace.write("third");
  replace.commit();
  EXPECT_EQ(test::readFile(dir / "letter.doc"), "third");
  EXPECT_EQ(modeOf(dir / "letter.doc"), 0600);
  EXPECT_EQ(entriesIn(dir), 1u) << "no temporary file is left";
  ::umask(old);

  fs::remove_all(dir);
  try {
    AtomicFile gone(folder, "late.doc", FileAccess::Shared);
    FAIL() << "a removed folder took a file";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find((dir / "late.doc").string()), std::string::npos);
  }
  EXPECT_THROW(FolderHandle{dir}, std::system_error);
}

// A folder below a root that others may write into: its missing parts are made and
// files named in it land in it; a link planted at any part is refused and never
// followed, "." and ".." parts are refused, and a folder that must be new is refused
// when anything has its name already. The root itself may be a link.
TEST(AtomicFile, AFolderBelowARootIsReachedWithoutFollowingALink) {
  const fs::path dir = test::makeTempDir("below");
  const fs::path root = dir / "store";
  const fs::path outside = dir / "outside";
  fs::create_directories(root);
  fs::create_directories(outside);
  {
    const FolderHandle made = FolderHandle::below(root, "Mail Merge/U1 (job)", LastFolder::MakeNew);
    EXPECT_EQ(made.path(), root / "Mail Merge" / "U1 (job)");
    AtomicFile file(made, "letter.doc", FileAccess::Shared);
    file.write("letter");
    file.commit();
    EXPECT_EQ(test::readFile(root / "Mail Merge" / "U1 (job)" / "letter.doc"), "letter");
    EXPECT_NO_THROW(FolderHandle::below(root, "Mail Merge/U1 (job)/"));
  }
  fs::create_directory_symlink(outside, root / "Mail Merge" / "planted");
  fs::create_directory_symlink(outside, root / "linked");
  struct Case {
    const char* relative;
    LastFolder last;
    std::errc error;  // errc{} for a link, which open refuses as the kernel sees fit
  };
  for (const Case& c : {
           Case{"Mail Merge/planted", LastFolder::OpenOrMake, std::errc{}},
           Case{"Mail Merge/planted", LastFolder::MakeNew, std::errc::file_exists},
           Case{"linked/U1 (job)", LastFolder::MakeNew, std::errc{}},
           Case{"Mail Merge/U1 (job)", LastFolder::MakeNew, std::errc::file_exists},
           Case{"Mail Merge/../../outside", LastFolder::OpenOrMake, std::errc::invalid_argument},
           Case{"/outside", LastFolder::OpenOrMake, std::errc::invalid_argument},
       }) {
    SCOPED_TRACE(c.relative);
    try {
      FolderHandle::below(root, c.relative, c.last);
      ADD_FAILURE() << "opened";
    } catch (const std::system_error& e) {
      if (c.error != std::errc{}) {
        EXPECT_EQ(e.code(), c.error) << e.what();
      }
    }
  }
  EXPECT_TRUE(fs::is_empty(outside));
  fs::create_directory_symlink(root, dir / "store link");
  EXPECT_NO_THROW(FolderHandle::below(dir / "store link", "Mail Merge", LastFolder::OpenOrMake));
  fs::remove_all(dir);
}

// Data staged in an unnamed file or written in place: it lands, is kept from or
// replaces a file at the target as a named one does, with the mode its access asks, a
// link at the target replaced and not followed, a file already there never written
// through; abandoned or refused, it leaves nothing in the folder. While it is written
// an unnamed file is not in the folder at all, one written in place is under its name.
TEST(AtomicFile, UnnamedAndInPlaceStagingLandAsANamedFileDoes) {
  const mode_t old = ::umask(027);
  struct Case {
    Staging staging;
    std::size_t entriesWhileWritten;
  } cases[] = {{Staging::Unnamed, 0u}, {Staging::InPlace, 1u}};
  for (const Case& c : cases) {
    const fs::path dir = test::makeTempDir("atomic") / "staged";
    fs::create_directory(dir);
    const FolderHandle folder(dir);
    auto byPath = [&](const std::string& name, FileAccess access) {
      return std::make_unique<AtomicFile>(dir / name, access, Durability::Unsynced, c.staging);
    };
    auto inFolder = [&](const std::string& name, FileAccess access) {
      return std::make_unique<AtomicFile>(folder, name, access, Durability::Synced, c.staging);
    };
    for (const auto& open : {std::function(byPath), std::function(inFolder)}) {
      SCOPED_TRACE(c.entriesWhileWritten);
      {
        auto file = open("letter.doc", FileAccess::Shared);
        file->write("first");
        EXPECT_EQ(entriesIn(dir), c.entriesWhileWritten);
        EXPECT_TRUE(file->tempPath().empty());
        file->commit(Existing::Keep);
      }
      EXPECT_EQ(test::readFile(dir / "letter.doc"), "first");
      EXPECT_EQ(modeOf(dir / "letter.doc"), 0640);
      {
        auto clash = open("letter.doc", FileAccess::Shared);
        clash->write("second");
        try {
          clash->commit(Existing::Keep);
          ADD_FAILURE() << "replaced a file it was to keep";
        } catch (const std::system_error& e) {
          EXPECT_EQ(e.code(), std::errc::file_exists);
          EXPECT_NE(std::string(e.what()).find("letter.doc"), std::string::npos) << e.what();
        }
      }
      EXPECT_EQ(test::readFile(dir / "letter.doc"), "first");
      {
        auto replace = open("letter.doc", FileAccess::OwnerOnly);
        replace->write("third");
        EXPECT_EQ(test::readFile(dir / "letter.doc"), "first") << "written through";
        replace->commit();
      }
      EXPECT_EQ(test::readFile(dir / "letter.doc"), "third");
      EXPECT_EQ(modeOf(dir / "letter.doc"), 0600);
      {
        auto abandoned = open("other.doc", FileAccess::Shared);
        abandoned->write("partial");
      }
      EXPECT_FALSE(fs::exists(dir / "other.doc")) << "an abandoned file is left";
      test::writeFile(dir / "victim", "precious");
      fs::create_symlink(dir / "victim", dir / "link.doc");
      {
        auto overLink = open("link.doc", FileAccess::Shared);
        overLink->write("written");
        overLink->commit();
      }
      EXPECT_EQ(test::readFile(dir / "victim"), "precious");
      EXPECT_FALSE(fs::is_symlink(dir / "link.doc"));
      EXPECT_EQ(test::readFile(dir / "link.doc"), "written");
      EXPECT_EQ(entriesIn(dir), 3u) << "no temporary file is left";
      for (const char* name : {"letter.doc", "victim", "link.doc"}) fs::remove(dir / name);
    }
  }
  ::umask(old);
}

TEST(AtomicFile, AFolderThatIsNotThereIsAnErrorNamingTheTarget) {
  const fs::path target = test::makeTempDir("atomic") / "missing" / "out.txt";
  try {
    writeFileAtomically(target, "x", FileAccess::OwnerOnly);
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace qdx
