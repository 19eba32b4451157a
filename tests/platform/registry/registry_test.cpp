// The registry calls: values and keys, names without regard to case, enumeration order,
// buffer sizes, access rights, the read-only setting, the merged classes view, hive
// files and several processes writing at once.
#include "platform/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/root.h"
#include "tests/common/test_support.h"

namespace {

using qdx::RegKey;
using testing::ElementsAre;

constexpr LSTATUS kOk = ERROR_SUCCESS;
constexpr LSTATUS kNotFound = ERROR_FILE_NOT_FOUND;
constexpr LSTATUS kDenied = ERROR_ACCESS_DENIED;

std::filesystem::path machineHiveFile() {
  return qdx::platformPath(qdx::PlatformDir::Machine, "registry") / "machine.db";
}
std::filesystem::path userHiveFile() {
  return qdx::platformPath(qdx::PlatformDir::Config, "registry") / "user.db";
}

// Sets QDX_REGISTRY_READONLY for one test.
// Makes the named hives read-only for the life of the object.
class ReadOnlySetting : qdx::test::ScopedEnv {
 public:
  explicit ReadOnlySetting(const char* hives) : ScopedEnv("QDX_REGISTRY_READONLY", hives) {}
};

TEST(Registry, ValuesOfEveryTypeRoundTrip) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Types");
  key.writeString(u"Text", u"héllo wörld");
  key.writeExpandString(u"Expand", u"%HOME%\\x");
  key.writeDword(u"Number", 0xDEADBEEF);
  key.writeBinary(u"Bytes", {0x00, 0x01, 0xFF});
  key.writeMultiString(u"List", {u"one", u"two"});
  key.writeString(u"", u"default");

  RegKey again = RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Types");
  EXPECT_EQ(again.readString(u"Text"), u"héllo wörld");
  EXPECT_EQ(again.readString(u"Expand"), u"%HOME%\\x");
  EXPECT_EQ(again.readDword(u"Number"), 0xDEADBEEFu);
  EXPECT_EQ(again.readBinary(u"Bytes"), (std::vector<BYTE>{0x00, 0x01, 0xFF}));
  EXPECT_EQ(again.readMultiString(u"List"), (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(again.readString(u""), u"default");
  EXPECT_EQ(again.readString(u"Missing"), std::nullopt);
  EXPECT_THROW(again.readDword(u"Text"), qdx::RegistryError);
  EXPECT_THROW(again.readString(u"Number"), qdx::RegistryError);

  // The raw bytes are the platform's: UTF-16LE with the terminating NUL.
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(again.handle(), u"List", nullptr, &type, nullptr, &size), kOk);
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(size, 2u * (4 + 4 + 1));
}

TEST(Registry, NamesIgnoreCaseButKeepIt) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\CaseKey");
  key.writeDword(u"MixedName", 1);
  key.writeDword(u"MIXEDNAME", 2);  // the same value, keeping its first spelling
  RegKey upper = RegKey::openOrThrow(HKEY_CURRENT_USER, u"SOFTWARE\\QDXTEST\\casekey");
  EXPECT_EQ(upper.readDword(u"mixedname"), 2u);
  EXPECT_THAT(upper.valueNames(), ElementsAre(u"MixedName"));
  RegKey parent = RegKey::openOrThrow(HKEY_CURRENT_USER, u"software\\qdxtest");
  EXPECT_THAT(parent.subKeyNames(), testing::Contains(u"CaseKey"));
}

TEST(Registry, EnumerationOrder) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Order");
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"Delta"})
    RegKey().create(key.handle(), name);
  for (const char16_t* name : {u"z", u"a", u"m"}) key.writeDword(name, 0);
  // Subkeys sorted without regard to case; values in the order they were first set.
  EXPECT_THAT(key.subKeyNames(), ElementsAre(u"Alpha", u"beta", u"Delta", u"gamma"));
  EXPECT_THAT(key.valueNames(), ElementsAre(u"z", u"a", u"m"));

  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.handle(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                             &values, &maxName, &maxData, nullptr, nullptr),
            kOk);
  EXPECT_EQ(subKeys, 4u);
  EXPECT_EQ(maxSubKey, 5u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 1u);
  EXPECT_EQ(maxData, 4u);
}

TEST(Registry, BufferSizesFollowThePlatform) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Buffers");
  key.writeString(u"Name", u"abcdef");  // 14 bytes with the NUL
  BYTE small[4];
  DWORD size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key.handle(), u"Name", nullptr, nullptr, small, &size),
            LSTATUS(ERROR_MORE_DATA));
  EXPECT_EQ(size, 14u);
  BYTE big[32];
  size = sizeof big;
  EXPECT_EQ(RegQueryValueExW(key.handle(), u"Name", nullptr, nullptr, big, &size), kOk);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(RegQueryValueExW(key.handle(), u"Name", nullptr, nullptr, big, nullptr),
            LSTATUS(ERROR_INVALID_PARAMETER));

  char16_t name[3];
  DWORD count = 3;  // too small for "Name" and its NUL
  EXPECT_EQ(RegEnumValueW(key.handle(), 0, name, &count, nullptr, nullptr, nullptr, nullptr),
            LSTATUS(ERROR_MORE_DATA));
  EXPECT_EQ(RegEnumValueW(key.handle(), 1, name, &count, nullptr, nullptr, nullptr, nullptr),
            LSTATUS(ERROR_NO_MORE_ITEMS));
}

TEST(Registry, KeysAndHandles) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Tree\\A\\B", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            kOk);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Tree\\A\\B\\", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            kOk);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // A key with subkeys stays; the tree call removes it, and handles into it report that.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Tree\\A"), kDenied);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Tree\\A"), kOk);
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, qdx::encodeDword(1).data(), 4),
            LSTATUS(ERROR_KEY_DELETED));
  EXPECT_EQ(RegCloseKey(key), kOk);
  EXPECT_EQ(RegCloseKey(key), LSTATUS(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxTest\\Tree\\A"));
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\QdxTest\\Tree"));

  HKEY none = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Nowhere", 0, KEY_READ, &none),
            kNotFound);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &none),
            LSTATUS(ERROR_BAD_PATHNAME));
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\\\QdxTest", 0, KEY_READ, &none),
            LSTATUS(ERROR_BAD_PATHNAME));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), kDenied);
}

TEST(Registry, HandleRightsAreChecked) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Rights").writeDword(u"v", 1);
  RegKey reader = RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Rights", KEY_READ);
  EXPECT_EQ(RegSetValueExW(reader.handle(), u"v", 0, REG_DWORD, qdx::encodeDword(2).data(), 4),
            kDenied);
  EXPECT_EQ(RegDeleteValueW(reader.handle(), u"v"), kDenied);
  RegKey writer =
      RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Rights", KEY_SET_VALUE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(writer.handle(), u"v", nullptr, nullptr, nullptr, &size), kDenied);
  EXPECT_EQ(reader.readDword(u"v"), 1u);
}

TEST(Registry, ReadOnlySettingDeniesWritesOnly) {
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\Locked")
      .writeString(u"Path", u"/opt/x");
  {
    ReadOnlySetting setting("HKLM");
    RegKey key;
    EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\Locked", KEY_ALL_ACCESS), kDenied);
    EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\Locked", KEY_WRITE), kDenied);
    EXPECT_EQ(key.create(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\New", KEY_READ), kDenied);
    EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_SZ, nullptr, 0), kDenied);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\Locked"), kDenied);
    // An existing key still opens for reading, also through the create call.
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\Locked", KEY_READ), kOk);
    EXPECT_EQ(key.readString(u"Path"), u"/opt/x");
    // The user's hive stays writable.
    EXPECT_EQ(key.create(HKEY_CURRENT_USER, u"Software\\QdxTest\\StillMine"), kOk);
  }
  {
    ReadOnlySetting setting("hkey_local_machine, HKCU");
    RegKey key;
    EXPECT_EQ(key.create(HKEY_CURRENT_USER, u"Software\\QdxTest\\NotMine"), kDenied);
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, u"Software\\QdxTest\\StillMine", MAXIMUM_ALLOWED), kOk);
    EXPECT_EQ(RegSetValueExW(key.handle(), u"x", 0, REG_SZ, nullptr, 0), kDenied);
  }
  EXPECT_EQ(RegKey().create(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\New"), kOk);
}

TEST(Registry, ClassesRootMergesUserOverMachine) {
  RegKey machine = RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Qdx.Merge");
  machine.writeString(u"", u"machine default");
  machine.writeString(u"MachineOnly", u"m");
  RegKey::createOrThrow(machine.handle(), u"MachineSub");
  RegKey user = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Classes\\Qdx.Merge");
  user.writeString(u"", u"user default");
  RegKey::createOrThrow(user.handle(), u"UserSub");
  RegKey::createOrThrow(user.handle(), u"machinesub");
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Classes\\Qdx.UserOnly");

  RegKey merged = RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"Qdx.Merge");
  EXPECT_EQ(merged.readString(u""), u"user default");
  EXPECT_EQ(merged.readString(u"MachineOnly"), u"m");
  EXPECT_THAT(merged.subKeyNames(), ElementsAre(u"machinesub", u"UserSub"));
  EXPECT_THAT(merged.valueNames(), ElementsAre(u"", u"MachineOnly"));

  // Values go to the user's key when it has one; new keys to the machine's classes,
  // unless what exists of their path is the user's only.
  RegKey writable = RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"Qdx.Merge", KEY_ALL_ACCESS);
  writable.writeString(u"Written", u"w");
  EXPECT_EQ(user.readString(u"Written"), u"w");
  EXPECT_FALSE(machine.valueExists(u"Written"));
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"Qdx.New\\CLSID");
  EXPECT_TRUE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Qdx.New\\CLSID"));
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\Classes\\Qdx.New"));
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"Qdx.UserOnly\\CLSID");
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\Classes\\Qdx.UserOnly\\CLSID"));
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Qdx.UserOnly"));

  {
    ReadOnlySetting setting("HKLM");
    RegKey key;
    EXPECT_EQ(key.create(HKEY_CLASSES_ROOT, u"Qdx.Denied"), kDenied);
    EXPECT_EQ(key.create(HKEY_CLASSES_ROOT, u"Qdx.UserOnly\\More"), kOk);
  }

  // Deleting through the view removes the key from both sides.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Qdx.Merge"), kOk);
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"Qdx.Merge"));
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Qdx.Merge"));
}

TEST(Registry, DeletingThroughClassesTakesBothSidesOrNeither) {
  // The user's copy could go, the machine's (with a subkey) not: neither goes.
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Classes\\Qdx.Half");
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Qdx.Half\\CLSID");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Qdx.Half"), kDenied);
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\Classes\\Qdx.Half"));
  EXPECT_TRUE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Qdx.Half\\CLSID"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Qdx.Half"), kOk);
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software\\Classes\\Qdx.Half"));
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Qdx.Half"));
}

TEST(Registry, KeysHaveTheDepthAndNameLengthLimits) {
  const auto chain = [](std::size_t levels) {
    std::u16string path = u"Software";
    for (std::size_t i = 1; i < levels; ++i) path += u"\\k";
    return path;
  };
  RegKey key;
  EXPECT_EQ(key.create(HKEY_CURRENT_USER, chain(512)), kOk);
  EXPECT_EQ(key.create(HKEY_CURRENT_USER, chain(513)), LSTATUS(ERROR_INVALID_PARAMETER));
  // Relative to an open key, the depth still counts from the hive's root.
  RegKey middle = RegKey::openOrThrow(HKEY_CURRENT_USER, chain(500), KEY_ALL_ACCESS);
  EXPECT_EQ(key.create(middle.handle(), u"a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l"), kOk);
  EXPECT_EQ(key.create(middle.handle(), u"a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\m"),
            LSTATUS(ERROR_INVALID_PARAMETER));
  // The classes view lies two levels down in its hive.
  EXPECT_EQ(key.create(HKEY_CLASSES_ROOT, chain(510)), kOk);
  EXPECT_EQ(key.create(HKEY_CLASSES_ROOT, chain(511)), LSTATUS(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(key.open(HKEY_CURRENT_USER, chain(100000)), LSTATUS(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(key.create(HKEY_CURRENT_USER, u"Software\\" + std::u16string(255, u'n')), kOk);
  EXPECT_EQ(key.create(HKEY_CURRENT_USER, u"Software\\" + std::u16string(256, u'n')),
            LSTATUS(ERROR_INVALID_PARAMETER));
}

TEST(Registry, NamesHoldingNulAreRefusedNotCut) {
  using namespace std::string_view_literals;
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxNul");
  try {
    key.writeString(u"a\0b"sv, u"x");
    ADD_FAILURE() << "a value name with a NUL was written";
  } catch (const qdx::RegistryError& e) {
    EXPECT_EQ(e.status(), LSTATUS(ERROR_INVALID_PARAMETER));
  }
  EXPECT_THROW(key.queryValue(u"a\0b"sv), qdx::RegistryError);
  EXPECT_THROW(key.deleteValue(u"a\0b"sv), qdx::RegistryError);
  EXPECT_TRUE(key.valueNames().empty());
  RegKey other;
  EXPECT_EQ(other.create(HKEY_CURRENT_USER, u"Software\\QdxNul\\a\0b"sv),
            LSTATUS(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(other.open(HKEY_CURRENT_USER, u"Software\0"sv), LSTATUS(ERROR_INVALID_PARAMETER));
  EXPECT_THROW(key.deleteTree(u"a\0b"sv), qdx::RegistryError);
  EXPECT_TRUE(key.subKeyNames().empty());
}

TEST(Registry, HiveFilesAreOwnerOnlyAndCorruptionIsReported) {
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\QdxTest\\Files");
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Files");
  for (const auto& file : {machineHiveFile(), userHiveFile()}) {
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << file.parent_path();
  }

  // A file that is no hive is reported and left as it is. Its connection is closed first
  // (by pointing the hive elsewhere), so that the log goes into the file before it is
  // replaced, as with any program's file.
  const auto file = machineHiveFile();
  const auto other = qdx::test::makeTempDir("other-root");
  std::string saved;
  const std::string garbage(4096, 'x');
  {
    const qdx::test::ScopedEnv elsewhere("QDX_ROOT", other.c_str());
    RegKey::exists(HKEY_LOCAL_MACHINE, u"Software");
    saved = qdx::test::readFile(file);
    qdx::test::writeFile(file, garbage);
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key),
            LSTATUS(ERROR_REGISTRY_CORRUPT));
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            LSTATUS(ERROR_REGISTRY_CORRUPT));
  EXPECT_EQ(qdx::test::readFile(file), garbage);
  qdx::test::writeFile(file, saved);
}

TEST(Registry, EnvironmentStringsExpand) {
  const qdx::test::ScopedEnv dir("QDX_TEST_DIR", "/srv/qdx");
  EXPECT_EQ(qdx::expandEnvironmentStrings(u"%QDX_TEST_DIR%\\a"), u"/srv/qdx\\a");
  EXPECT_EQ(qdx::expandEnvironmentStrings(u"%QDX_NOT_SET%x%QDX_TEST_DIR%"),
            u"%QDX_NOT_SET%x/srv/qdx");
  EXPECT_EQ(qdx::expandEnvironmentStrings(u"100% sure"), u"100% sure");
  char16_t buffer[64];
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%QDX_TEST_DIR%", buffer, 64), 9u);
  EXPECT_EQ(std::u16string(buffer), u"/srv/qdx");

  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Expand");
  key.writeExpandString(u"Dir", u"%QDX_TEST_DIR%/data");
  EXPECT_EQ(key.readExpandedString(u"Dir"), u"/srv/qdx/data");
  char16_t text[64];
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Expand", u"Dir", RRF_RT_REG_SZ,
                         &type, text, &size),
            kOk);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"/srv/qdx/data");
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Expand", u"Dir",
                         RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size),
            kOk);
  EXPECT_EQ(std::u16string(text), u"%QDX_TEST_DIR%/data");
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\QdxTest\\Expand", u"Dir", RRF_RT_REG_DWORD,
                         &type, text, &size),
            LSTATUS(ERROR_UNSUPPORTED_TYPE));
  // Any type, also one without a flag of its own, with other flags beside RRF_RT_ANY.
  const BYTE bigEndian[] = {0, 0, 1, 0};
  key.writeValue(u"Big", REG_DWORD_BIG_ENDIAN, {bigEndian, bigEndian + 4});
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(key.handle(), nullptr, u"Big", RRF_RT_ANY | RRF_ZEROONFAILURE, &type, text,
                         &size),
            kOk);
  EXPECT_EQ(type, REG_DWORD_BIG_ENDIAN);
  EXPECT_EQ(size, 4u);
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(key.handle(), nullptr, u"Dir", RRF_RT_ANY, &type, text, &size), kOk);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"/srv/qdx/data");
}

TEST(Registry, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kChildren = 4;
  constexpr int kWrites = 40;
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Shared");
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        RegKey key;
        const std::u16string sub =
            u"Software\\QdxTest\\Shared\\C" + std::u16string(1, char16_t(u'0' + c));
        if (key.create(HKEY_CURRENT_USER, sub) != kOk) {
          ++failures;
          continue;
        }
        const std::string name = "v" + std::to_string(i);
        try {
          key.writeDword(std::u16string(name.begin(), name.end()), static_cast<DWORD>(i));
        } catch (...) {
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegKey shared = RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxTest\\Shared");
  ASSERT_EQ(shared.subKeyNames().size(), static_cast<std::size_t>(kChildren));
  for (const auto& child : shared.subKeyNames())
    EXPECT_EQ(RegKey::openOrThrow(shared.handle(), child).valueNames().size(),
              static_cast<std::size_t>(kWrites));
}

}  // namespace
