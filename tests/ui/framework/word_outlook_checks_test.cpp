// The checks that Word is free for a merge, and the server versions read from the
// registry.
#include "ui/framework/word_outlook_checks.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "shared/word_watch_dog.h"
#include "tests/common/test_support.h"

extern char** environ;

namespace qdx {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kWordClsid[] = u"{5B0D7E11-6C2A-4E0B-9F3A-2D1C0B9A8E71}";
constexpr char16_t kOutlookClsid[] = u"{5B0D7E12-6C2A-4E0B-9F3A-2D1C0B9A8E71}";

// A file carrying a version note, as the build stamps programs.
fs::path versionedFile(const std::string& name, std::uint32_t major, std::uint32_t minor) {
  const char names[] = "\0.shstrtab\0.note.qdx.version";
  struct {
    std::uint32_t nameSize = 4, descSize = 16, type = 1;
    char name[4] = {'Q', 'D', 'X', 0};
    std::uint32_t version[4];
  } note;
  note.version[0] = major;
  note.version[1] = minor;
  note.version[2] = 0;
  note.version[3] = 1;
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 1;
  const std::size_t noteAt = sizeof header, namesAt = noteAt + sizeof note;
  header.e_shoff = (namesAt + sizeof names + 7) & ~std::size_t{7};
  Elf64_Shdr sections[3] = {};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_STRTAB;
  sections[1].sh_offset = namesAt;
  sections[1].sh_size = sizeof names;
  sections[2].sh_name = 11;
  sections[2].sh_type = SHT_NOTE;
  sections[2].sh_offset = noteAt;
  sections[2].sh_size = sizeof note;
  std::string bytes(header.e_shoff + sizeof sections, '\0');
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + noteAt, &note, sizeof note);
  std::memcpy(bytes.data() + namesAt, names, sizeof names);
  std::memcpy(bytes.data() + header.e_shoff, sections, sizeof sections);
  const fs::path path = test::rootDir() / "servers" / name;
  fs::create_directories(path.parent_path());
  test::writeFile(path, bytes);
  return path;
}

void writeClassesDefault(const std::u16string& key, const std::u16string& value) {
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, key).writeString(u"", value);
}

// A ProgID with its current version, class id and server command line.
void registerServer(const std::u16string& progId, const std::u16string& clsid,
                    const std::u16string& commandLine) {
  writeClassesDefault(progId + u"\\CurVer", progId + u".9");
  writeClassesDefault(progId + u".9\\CLSID", clsid);
  writeClassesDefault(u"CLSID\\" + clsid + u"\\LocalServer32", commandLine);
}

void setEditorPreference(const char16_t* version, DWORD value) {
  RegKey::createOrThrow(
      HKEY_CURRENT_USER,
      u"Software\\Microsoft\\Office\\" + std::u16string(version) + u"\\Outlook\\Options\\Mail")
      .writeDword(u"EditorPreference", value);
}

class Running final : public ComObject<IUnknown> {};

// An object of the class registered as running for the life of the scope.
class RunningObject {
 public:
  explicit RunningObject(const char16_t* clsid) {
    m_object = makeObject<Running>();
    RegisterActiveObject(m_object.get(), *parseGuid(std::u16string_view(clsid)),
                         ACTIVEOBJECT_STRONG, &m_cookie);
  }
  ~RunningObject() { RevokeActiveObject(m_cookie, nullptr); }

 private:
  ComPtr<Running> m_object;
  DWORD m_cookie = 0;
};

class WordOutlookChecks : public ::testing::Test {
 protected:
  void SetUp() override { prompt_script::clear(); }
  void TearDown() override {
    prompt_script::clear();
    test::removeClassRegistrations();
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office");
  }
  ComApartment m_sta;
};

TEST_F(WordOutlookChecks, ServerVersionFollowsCurVerToTheProgramFile) {
  const fs::path program = versionedFile("OUTLOOK.EXE", 11, 0);
  const std::u16string path = wideFromPath(program);
  const fs::path blanks = versionedFile("Program Files/OUTLOOK.EXE", 10, 0);
  const struct {
    const char* what;
    std::u16string commandLine;
    bool found;
    std::uint32_t major;
  } cases[] = {
      {"plain path", path, true, 11},
      {"arguments cut after .EXE", path + u" /automation -x", true, 11},
      {"arguments cut after .so", path + u".so /AUTOMATION", false, 0},
      {"quoted path with blanks", u"\"" + wideFromPath(blanks) + u"\" /automation", true, 10},
      {"missing file", path + u".gone", false, 0},
  };
  for (const auto& c : cases) {
    registerServer(u"Outlook.Application", kOutlookClsid, c.commandLine);
    std::uint32_t v[4] = {7, 7, 7, 7};
    EXPECT_EQ(GetServerVersion("Outlook.Application", v[0], v[1], v[2], v[3]), c.found) << c.what;
    EXPECT_EQ(v[0], c.major) << c.what;
  }
  // A module with its switch, as the stand-ins register themselves.
  const fs::path module = versionedFile("outlook.so", 9, 0);
  registerServer(u"Outlook.Application", kOutlookClsid, wideFromPath(module) + u" /AUTOMATION");
  std::uint32_t v[4];
  EXPECT_TRUE(GetServerVersion("Outlook.Application", v[0], v[1], v[2], v[3]));
  EXPECT_EQ(v[0], 9u);

  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer");
  EXPECT_FALSE(GetServerVersion("Outlook.Application", v[0], v[1], v[2], v[3]));
  EXPECT_EQ(GetOutlookVersion(), kOutlookNotRegistered);
}

TEST_F(WordOutlookChecks, OutlookVersionCodes) {
  const struct {
    std::uint32_t major, minor;
    int code;
  } cases[] = {{7, 0, kOutlookOther}, {8, 0, kOutlook80},     {8, 5, kOutlook85},
               {8, 4, kOutlookOther}, {9, 0, kOutlook9},      {10, 2, kOutlook10},
               {11, 0, kOutlook11},   {12, 0, kOutlookOther}, {16, 0, kOutlookOther}};
  for (const auto& c : cases) {
    const fs::path program = versionedFile(
        "OUTLOOK" + std::to_string(c.major) + std::to_string(c.minor) + ".EXE", c.major, c.minor);
    registerServer(u"Outlook.Application", kOutlookClsid, wideFromPath(program));
    EXPECT_EQ(GetOutlookVersion(), c.code) << c.major << "." << c.minor;
  }
}

TEST_F(WordOutlookChecks, WordInUseUnlessOutlookEditsWithIt) {
  registerServer(u"Word.Application", kWordClsid, wideFromPath(versionedFile("WINWORD", 11, 0)));
  const struct {
    const char* what;
    bool window, wordRunning, outlookRunning;
    std::uint32_t outlookMajor;  // 0: Outlook not registered
    DWORD editor;                // 0: no EditorPreference
    bool inUse;
  } cases[] = {
      {"nothing", false, false, false, 0, 0, false},
      {"visible Word window", true, false, false, 0, 0, true},
      {"Word registered as running", false, true, false, 0, 0, true},
      {"Outlook edits with Word", true, true, true, 11, 0x20001, false},
      {"Outlook edits with its own editor", true, false, true, 11, 0x10000, true},
      {"Outlook with Word's editor is not running", true, false, false, 11, 0x20001, true},
      {"Outlook of code 2 never edits with Word", true, false, true, 16, 0x20001, true},
  };
  for (const auto& c : cases) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Outlook.Application");
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office");
    if (c.outlookMajor) {
      registerServer(u"Outlook.Application", kOutlookClsid,
                     wideFromPath(versionedFile("OUTLOOK" + std::to_string(c.outlookMajor),
                                                c.outlookMajor, 0)));
      if (c.editor) setEditorPreference(c.outlookMajor == 11 ? u"11.0" : u"16.0", c.editor);
    }
    std::unique_ptr<MessageWindow> window;
    if (c.window)
      window = std::make_unique<MessageWindow>(u"opusapp", u"Document1 - Word", WindowProcedure{});
    if (window) ShowWindow(window->handle(), SW_SHOW);
    std::unique_ptr<RunningObject> word, outlook;
    if (c.wordRunning) word = std::make_unique<RunningObject>(kWordClsid);
    if (c.outlookRunning) outlook = std::make_unique<RunningObject>(kOutlookClsid);
    bool visible = !c.window;
    EXPECT_EQ(IsWordInUse(visible), c.inUse) << c.what;
    EXPECT_EQ(visible, c.window) << c.what;
  }
}

// Copies of a program named WINWORD.EXE, running until the scope ends.
class WordProcesses {
 public:
  explicit WordProcesses(int count) {
    const fs::path program = test::makeTempDir("word") / "WINWORD.EXE";
    fs::copy_file("/bin/sleep", program);
    const std::string path = program.string();
    for (int i = 0; i < count; ++i) {
      char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
      pid_t pid = 0;
      if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0)
        m_pids.push_back(pid);
    }
  }
  ~WordProcesses() {
    for (pid_t pid : m_pids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

 private:
  std::vector<pid_t> m_pids;
};

TEST_F(WordOutlookChecks, EnsureWordIsFreeAsksUntilWordIsGone) {
  registerServer(u"Word.Application", kWordClsid, wideFromPath(versionedFile("WINWORD", 11, 0)));
  {  // Retry after the user closed Word goes on.
    auto word = std::make_unique<RunningObject>(kWordClsid);
    // The user closes Word, then answers Retry.
    std::vector<Prompt> prompts;
    setPromptHandler([&](const Prompt& prompt) {
      prompts.push_back(prompt);
      word.reset();
      return PromptAnswer(IDRETRY);
    });
    EXPECT_TRUE(EnsureWordIsFree());
    setPromptHandler(nullptr);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text,
              u"You must quit Word before proceeding. Use the Task Manager to terminate "
              u"WINWORD.EXE.");
    EXPECT_EQ(prompts[0].type, MB_RETRYCANCEL | MB_ICONWARNING);
  }
  prompt_script::clear();
  {  // Cancel gives up.
    MessageWindow window(u"OpusApp", u"Document1 - Word", {});
    ShowWindow(window.handle(), SW_SHOW);
    prompt_script::pushAnswer(IDCANCEL);
    EXPECT_FALSE(EnsureWordIsFree());
    const auto prompts = prompt_script::recorded();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, u"You must quit Word before proceeding.");
  }
  prompt_script::clear();
  {  // Two Word processes: hung ones, unless the session is remote.
    WordProcesses processes(2);
    ASSERT_TRUE(test::waitUntil([] { return TWordWatchDog::GetWordProcessCount() == 2; }));
    test::ScopedEnv ssh("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22");
    EXPECT_TRUE(EnsureWordIsFree());
    EXPECT_TRUE(prompt_script::recorded().empty());
    test::ScopedEnv local("SSH_CONNECTION", nullptr);
    test::ScopedEnv display("DISPLAY", ":0");
    prompt_script::pushAnswer(IDCANCEL);
    EXPECT_FALSE(EnsureWordIsFree());
    const auto prompts = prompt_script::recorded();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text.substr(0, 50), u"There are 2 instances of Microsoft Word running. O");
  }
}

}  // namespace
}  // namespace qdx
