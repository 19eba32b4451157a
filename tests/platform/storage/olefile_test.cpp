// An independent reader checks our files: Debian's python3-olefile reads them
// back, names, contents and class ids included, and the directory's trees are
// checked to be valid red-black trees from the entries it parsed.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/test_support.h"
#include "tests/platform/storage/storage_helpers.h"

namespace qdx::storage::test {
namespace {

constexpr GUID kRootClass = qdx::makeGuid("{9461E875-454A-4878-8855-A86A904F6B5A}");
constexpr GUID kSubClass = qdx::makeGuid("{00020906-0000-0000-C000-000000000046}");

// Prints one line per element: path, size, md5 (streams) or class id (storages),
// then "rb ok" when every storage's children form a valid red-black BST.
constexpr const char* kScript = R"PY(
import hashlib, sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
print("root", ole.root.clsid)
for entry in sorted(ole.listdir(streams=True, storages=True)):
    path = "/".join(entry)
    if ole.get_type(entry) == olefile.STGTY_STREAM:
        data = ole.openstream(entry).read()
        print("stream", path, len(data), hashlib.md5(data).hexdigest())
    else:
        print("storage", path, ole.getclsid(entry))
def key(e):
    return (len(e.name), e.name.upper())
def check(sid, lo, hi):
    # returns black height; raises on a broken tree
    if sid == olefile.NOSTREAM:
        return 1
    e = ole.direntries[sid]
    if lo is not None and not key(lo) < key(e): raise Exception("order " + e.name)
    if hi is not None and not key(e) < key(hi): raise Exception("order " + e.name)
    for c in (e.sid_left, e.sid_right):
        if e.color == 0 and c != olefile.NOSTREAM and ole.direntries[c].color == 0:
            raise Exception("red child of red " + e.name)
    l = check(e.sid_left, lo, e)
    r = check(e.sid_right, e, hi)
    if l != r: raise Exception("black height " + e.name)
    return l + (1 if e.color == 1 else 0)
for e in ole.direntries:
    if e is not None and e.entry_type in (olefile.STGTY_STORAGE, olefile.STGTY_ROOT):
        if e.sid_child != olefile.NOSTREAM and ole.direntries[e.sid_child].color != 1:
            raise Exception("red root under " + e.name)
        check(e.sid_child, None, None)
print("rb ok")
)PY";

std::string runOlefile(const std::filesystem::path& file) {
  const auto script = file.parent_path() / "check.py";
  qdx::test::writeFile(script, kScript);
  std::string out;
  const int rc = qdx::test::runCommand(
      "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1", &out);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

std::string md5(const std::string& data) {
  const auto dir = qdx::test::makeTempDir("md5");
  qdx::test::writeFile(dir / "d", data);
  std::string out;
  qdx::test::runCommand("md5sum " + (dir / "d").string(), &out);
  return out.substr(0, 32);
}

TEST(Olefile, ReadsOurFileWithManyLargeNestedAndDeletedElements) {
  const auto file = qdx::test::makeTempDir("ole") / "doc.qmd";
  const std::string big = pattern(300000, 1);   // regular sectors, many FAT entries
  const std::string small = pattern(4095, 2);   // the largest mini stream
  const std::string cutoff = pattern(4096, 3);  // the smallest regular stream
  {
    auto root = createFile(file);
    ASSERT_EQ(root->SetClass(kRootClass), S_OK);
    writeStream(root.get(), u"\005SummaryInformation", pattern(200, 4));
    writeStream(root.get(), u"Big", big);
    writeStream(root.get(), u"Small", small);
    writeStream(root.get(), u"Cutoff", cutoff);
    writeStream(root.get(), u"Empty", "");
    for (int i = 0; i < 60; ++i) {
      const std::u16string name = u"S" + qdx::utf8ToUtf16(std::to_string(i));
      writeStream(root.get(), name.c_str(), pattern(static_cast<std::size_t>(i) * 37, 100 + i));
    }
    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, sub.put()), S_OK);
    ASSERT_EQ(sub->SetClass(kSubClass), S_OK);
    writeStream(sub.get(), u"Inner", pattern(5000, 5));
    ComPtr<IStorage> deeper;
    ASSERT_EQ(sub->CreateStorage(u"Deeper", kCreate, 0, 0, deeper.put()), S_OK);
    writeStream(deeper.get(), u"Leaf", "leaf");
    // Deleted elements leave free sectors and free entries behind.
    for (int i = 0; i < 60; i += 3) {
      const std::u16string name = u"S" + qdx::utf8ToUtf16(std::to_string(i));
      ASSERT_EQ(root->DestroyElement(name.c_str()), S_OK);
    }
    writeStream(root.get(), u"Temp", pattern(10000, 6));
    ASSERT_EQ(root->DestroyElement(u"Temp"), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  const std::string out = runOlefile(file);
  EXPECT_NE(out.find("root 9461E875-454A-4878-8855-A86A904F6B5A"), std::string::npos) << out;
  EXPECT_NE(out.find("stream Big 300000 " + md5(big)), std::string::npos) << out;
  EXPECT_NE(out.find("stream Small 4095 " + md5(small)), std::string::npos) << out;
  EXPECT_NE(out.find("stream Cutoff 4096 " + md5(cutoff)), std::string::npos) << out;
  EXPECT_NE(out.find("stream Empty 0 "), std::string::npos) << out;
  EXPECT_NE(out.find("stream \x05SummaryInformation 200 "), std::string::npos) << out;
  EXPECT_NE(out.find("stream S59 2183 " + md5(pattern(59 * 37, 159))), std::string::npos) << out;
  EXPECT_EQ(out.find("stream S3 "), std::string::npos) << out;
  EXPECT_EQ(out.find("Temp"), std::string::npos) << out;
  EXPECT_NE(out.find("storage Sub 00020906-0000-0000-C000-000000000046"), std::string::npos) << out;
  EXPECT_NE(out.find("stream Sub/Inner 5000 " + md5(pattern(5000, 5))), std::string::npos) << out;
  EXPECT_NE(out.find("stream Sub/Deeper/Leaf 4 "), std::string::npos) << out;
  EXPECT_NE(out.find("rb ok"), std::string::npos) << out;
}

TEST(Olefile, ReadsAFileWhoseFatNeedsTheDifat) {
  // More than 109 FAT sectors (about 7 MB of sectors) puts FAT sector numbers in
  // DIFAT sectors beyond the header.
  const auto file = qdx::test::makeTempDir("ole") / "large.cfb";
  const std::string chunk = pattern(1 << 20, 9);
  {
    auto root = createFile(file);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"Large", kCreate, 0, 0, s.put()), S_OK);
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(s->Write(chunk.data(), static_cast<ULONG>(chunk.size()), nullptr), S_OK);
  }
  const std::string out = runOlefile(file);
  EXPECT_NE(out.find("stream Large 8388608 "), std::string::npos) << out;
  EXPECT_NE(out.find("rb ok"), std::string::npos) << out;
  // And we read it back ourselves.
  auto root = openFile(file);
  const std::string back = readStream(root.get(), u"Large");
  ASSERT_EQ(back.size(), 8u << 20);
  EXPECT_EQ(back.substr(7 << 20), chunk);
}

}  // namespace
}  // namespace qdx::storage::test
