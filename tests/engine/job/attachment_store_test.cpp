// The native copy of a job's letters into the CRM's shared attachment store: into a
// folder the job makes there itself, never through a link or into a folder someone
// planted under the job's predictable name. A letter the store refuses fails its
// transfer and leaves nothing outside the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/job/job_cleanup.h"
#include "engine/job/merged_files.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine {
namespace {

namespace fs = std::filesystem;

class AttachmentStoreTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    test::RegisterServersOnce({"QDXDocW.so"});
    m_dir = qdx::test::makeTempDir("engine-store");
    m_store = m_dir / "store";
    m_outside = m_dir / "outside";
    fs::create_directories(m_store);
    fs::create_directories(m_outside);
    fs::create_directories(m_dir / "merged");
  }
  void TearDown() override {
    engine->BeginJob();  // lets go of the last job's document and folder
    fs::remove_all(m_dir);
    EngineTest::TearDown();
  }

  // A printed job of two recipients that attaches its letters; the job's folder in
  // the store, named as the job will name it.
  fs::path NewJob() {
    engine->BeginJob();
    const Variant document =
        test::NewMergeDocument(m_dir / ("job" + std::to_string(++m_jobs) + ".qmd"));
    engine->Job().Info =
        std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
    const LateBound& info = engine->Info();
    info.put(u"BaseTable", Variant(u"CONTACT"));
    info.put(u"OutputTo", Variant(static_cast<int>(docw::otPrinter)));
    info.put(u"DoAttachments", Variant(true));
    info.put(u"TemplatePluginName", Variant(u"Offer"));
    engine->put_UserID(Bstr(u"U1").get());
    engine->put_AttachmentPath(Bstr(wideFromPath(m_store)).get());
    engine->Job().ID = u"JOB7";
    EXPECT_TRUE(engine->MergeLog().OpenLog(wideFromPath(m_dir / "job.log")));
    for (const char* key : {"1", "2"}) {
      const fs::path merged = m_dir / "merged" / (std::string(key) + ".doc");
      qdx::test::writeFile(merged, std::string("letter ") + key);
      TStatusEdit entry = engine->StatusList().Add();
      entry->EntityID = std::string("C") + key;
      entry->FirstName = u"Ann";
      entry->LastName = utf8ToUtf16(key);
      entry->MergedFileName = wideFromPath(merged);
      entry->Status = stDelivered;
    }
    TMergedFiles(*engine).NameMergedDocuments();
    return pathFromWide(TJobCleanup(*engine).GetJobAttachmentFolder());
  }

  fs::path m_dir, m_store, m_outside;
  int m_jobs = 0;
};

// Whatever is planted under the job's predictable folder name (a link out of the
// store, a folder made by someone else) takes no letter: the job makes its folder
// under the next free name and stores its letters there, which their rows will name.
// A link in place of the store's own "Mail Merge" folder fails every transfer, which
// reports why; the recipients stay delivered (their letters were printed). Nothing
// reaches the outside.
TEST_F(AttachmentStoreTest, NothingPlantedUnderTheJobsFolderNameTakesALetter) {
  struct Case {
    const char* planted;
    void (*plant)(const fs::path& jobFolder, const fs::path& outside);
    bool stored;  // in the job's folder of the next free name
  };
  const Case cases[] = {
      {"a link at the job's folder",
       [](const fs::path& job, const fs::path& outside) {
         fs::create_directories(job.parent_path().parent_path());
         fs::create_directory_symlink(outside, job.parent_path());
       },
       true},
      {"a link at the store's Mail Merge folder",
       [](const fs::path& job, const fs::path& outside) {
         fs::create_directory_symlink(outside, job.parent_path().parent_path());
       },
       false},
      {"another's folder at the job's folder",
       [](const fs::path& job, const fs::path&) { fs::create_directories(job); }, true},
      {"a file at the job's folder",
       [](const fs::path& job, const fs::path&) {
         fs::create_directories(job.parent_path().parent_path());
         qdx::test::writeFile(job.parent_path(), "planted");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    fs::remove_all(m_store);
    fs::create_directories(m_store);
    const fs::path job = NewJob();
    c.plant(job, m_outside);
    TMergedFiles(*engine).TransferMergedFiles();
    const std::u16string next = wideFromPath(job.parent_path()) + u" (2)/";
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(engine->StatusList().GetTransferFailed(i), !c.stored) << i;
      EXPECT_EQ(engine->StatusList().GetStatus(i), stDelivered) << i;
      if (!c.stored) continue;
      const TStatusPath stored = engine->StatusList().GetFileName(i);
      EXPECT_EQ(utf16ToUtf8(stored.Folder().view()), utf16ToUtf8(next));
      EXPECT_EQ(qdx::test::readFile(pathFromWide(stored.str())), "letter " + std::to_string(i + 1));
    }
    if (c.stored) {
      EXPECT_EQ(TJobCleanup(*engine).GetJobAttachmentFolder(), next);
    } else {
      EXPECT_NE(Last().message.find(u"There was an error copying"), std::u16string::npos)
          << utf16ToUtf8(Last().message);
    }
    EXPECT_TRUE(fs::is_empty(m_outside));
  }
}

// The numbered names are predictable too: with the job's folder name and every one of
// "(2)" to "(999)" planted, the job still stores its letters, in a folder of a random
// name, which their rows will name; nothing reaches the planted folders.
TEST_F(AttachmentStoreTest, EveryNumberedNamePlantedStillTakesNoLetter) {
  const fs::path job = NewJob().parent_path();
  fs::create_directories(job.parent_path());
  fs::create_directory_symlink(m_outside, job);
  for (int n = 2; n < 1000; ++n)
    fs::create_directory(job.string() + " (" + std::to_string(n) + ")");
  TMergedFiles(*engine).TransferMergedFiles();
  const fs::path made = pathFromWide(TJobCleanup(*engine).GetJobAttachmentFolder()).parent_path();
  EXPECT_EQ(made.parent_path(), job.parent_path());
  EXPECT_TRUE(isFreeFolderNameOf(made.filename().string(), job.filename().string())) << made;
  EXPECT_EQ(made.filename().string().back(), '}') << made;
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(engine->StatusList().GetTransferFailed(i)) << i;
    const TStatusPath stored = engine->StatusList().GetFileName(i);
    EXPECT_EQ(pathFromWide(stored.Folder().view()).parent_path(), made);
    EXPECT_EQ(qdx::test::readFile(pathFromWide(stored.str())), "letter " + std::to_string(i + 1));
  }
  EXPECT_TRUE(fs::is_empty(m_outside));
  EXPECT_TRUE(fs::is_empty(job.string() + " (999)"));
}

// Unplanted, the job makes its folder and stores each letter there under the name
// its row will give.
TEST_F(AttachmentStoreTest, TheJobMakesItsFolderAndStoresEachLetterInIt) {
  NewJob();
  TMergedFiles(*engine).TransferMergedFiles();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(engine->StatusList().GetTransferFailed(i)) << i;
    const fs::path stored = pathFromWide(engine->StatusList().GetFileName(i).str());
    EXPECT_EQ(qdx::test::readFile(stored), "letter " + std::to_string(i + 1));
  }
}

// A letter to file that the store refuses is taken back out of the file folder and
// fails its recipient, so that a second run makes it once. A combined document holds
// the other recipients' letters too: like a printed letter it stays, and so do its
// recipients, delivered, with their rows saying that nothing is attached.
TEST_F(AttachmentStoreTest, ALetterToFileTheStoreRefusesIsTakenBackUnlessCombined) {
  for (const bool combined : {false, true}) {
    SCOPED_TRACE(combined ? "combined" : "a document each");
    fs::remove_all(m_store);
    fs::create_directories(m_store);
    const fs::path out = m_dir / (combined ? "out-combined" : "out-each");
    fs::create_directories(out);
    const fs::path job = NewJob();
    engine->Info().put(u"OutputTo", Variant(static_cast<int>(docw::otFile)));
    engine->Info().put(u"FileDirectory", Variant(wideFromPath(out)));
    if (combined) {
      const fs::path document = m_dir / "merged" / "all.doc";
      qdx::test::writeFile(document, "letters 1 and 2");
      engine->Job().CombinedOutput = true;
      engine->Job().CombinedFiles = {wideFromPath(document)};
    }
    // The store refuses: a link stands in place of its "Mail Merge" folder.
    fs::create_directory_symlink(m_outside, job.parent_path().parent_path());
    TMergedFiles(*engine).TransferMergedFiles();
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(out)) left += entry.is_regular_file();
    EXPECT_EQ(left, combined ? 1u : 0u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(engine->StatusList().GetTransferFailed(i)) << i;
      EXPECT_EQ(engine->StatusList().GetStatus(i), combined ? stDelivered : stFailed) << i;
    }
  }
}

}  // namespace
}  // namespace qdx::engine
