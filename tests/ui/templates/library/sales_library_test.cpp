// The sales library: file-type names, the library-file objects and their paths, and
// the window on the sample library over both transports: its tree and remote filter,
// Open with its refusals, and Insert handing the picked files to the host's sink.
#include "ui/templates/library/sales_library.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTreeView>
#include <QTreeWidget>

#include "platform/base/unique_fd.h"
#include "platform/com/late_bound.h"
#include "platform/registry/registry.h"
#include "tests/common/script_names.h"
#include "tests/common/test_support.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/templates/library/library_files.h"

namespace qdx {
namespace {

using test::Transport;

TEST(FileTypeNames, RegisteredThenDescribedThenMadeFromTheExtension) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Classes\\.qdxdoc")
      .writeString(u"", u"Quendrel.Document");
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Classes\\Quendrel.Document")
      .writeString(u"", u"Quendrel Merge Document");
  // A class without a name of its own gives the extension nothing.
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Classes\\.qdxbare")
      .writeString(u"", u"Quendrel.Bare");
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Classes\\Quendrel.Bare");
  std::vector<std::u16string> asked;
  TFileTypeDatabase types([&](WideStringView name) {
    asked.emplace_back(name);
    return name.ends_with(u".csv") ? WideString(u"CSV document") : WideString();
  });
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"letter.qdxdoc", u"Quendrel Merge Document"},
      {u"LETTER.QDXDOC", u"Quendrel Merge Document"},
      {u"prices.csv", u"CSV document"},
      {u"report.pdf", u"PDF File"},
      {u"bare.qdxbare", u"QDXBARE File"},
      {u"ends with a period.", u"Unknown File Type"},
      {u"README", u"Unknown File Type"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(types.GetFileTypeName(name), type);
  // Registered names never reach the description source.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), u"letter.qdxdoc"), 0);
}

TEST(LibraryCollections, LookUpsIgnoreCase) {
  TLibraryDirectories dirs;
  dirs.Add() = {.DirID = u"R1", .DirName = u"Library", .FullPath = u"", .ParentID = u"0"};
  dirs.Add() = {.DirID = u"r2", .DirName = u"A", .FullPath = u"A", .ParentID = u"R1"};
  dirs.Add() = {.DirID = u"R3", .DirName = u"B", .FullPath = u"B", .ParentID = u"r1"};
  EXPECT_EQ(dirs.GetFullPath(u"R2"), u"A");
  EXPECT_EQ(dirs.GetFullPath(u"none"), u"");
  EXPECT_EQ(dirs.GetSubDirectories(u"R1").Count(), 2);
  EXPECT_EQ(dirs.GetSubDirectories(u"").Count(), 0);
  TLibraryDocuments docs;
  docs.Add().FileID = u"F1";
  docs.Add().FileID = u"f2";
  EXPECT_EQ(docs.FindByFileID(u"F2"), &docs.GetItem(1));
  EXPECT_EQ(docs.FindByFileID(u"F3"), nullptr);
}

TEST(LibraryFiles, PathsAndValuesReachTheHostThroughIDispatch) {
  TLibraryDirectories dirs;
  dirs.Add() = {.DirID = u"ROOT", .FullPath = u"", .ParentID = u"0"};
  dirs.Add() = {.DirID = u"D1", .FullPath = u"Brochures", .ParentID = u"ROOT"};
  dirs.Add() = {.DirID = u"D2", .FullPath = u"/Price Lists/", .ParentID = u"ROOT"};
  struct Case {
    std::u16string library, dirID, file, path;
  };
  const Case cases[] = {
      {u"/srv/library", u"D1", u"a.pdf", u"/srv/library/Brochures/a.pdf"},
      {u"/srv/library/", u"D2", u"b.csv", u"/srv/library/Price Lists/b.csv"},
      {u"/srv/library", u"ROOT", u"c.txt", u"/srv/library/c.txt"},
      {u"/srv/./library", u"unknown", u"d.txt", u"/srv/library/d.txt"},
  };
  for (const Case& c : cases) {
    TLibraryDocuments docs;
    TLibraryDocItem& doc = docs.Add();
    doc = {.Abstract_ = u"abs",
           .CreateDate = 45000.5,
           .DirID = c.dirID,
           .FileID = u"F",
           .FileName = c.file,
           .FileSize = 1234,
           .Flags = 6,
           .Status = u" a "};
    auto files = makeObject<TLibraryFiles>();
    files->Load(c.library, dirs, docs);
    LateBound list{ComPtr<IDispatch>(static_cast<guiw::ILibraryFiles*>(files.get()))};
    ASSERT_EQ(list.get(u"Count").toInt32(), 1);
    LateBound file = list.object(u"Item", {Variant(0)});
    EXPECT_EQ(file.get(u"FullyQualifiedPath").toString(), c.path);
    EXPECT_EQ(file.get(u"FileSize").toInt32(), 1234);
    EXPECT_EQ(file.get(u"Flags").toInt32(), 6);  // LIBRARYDOCS.FLAGS is carried
    EXPECT_EQ(file.get(u"Status").toString(), u" a ");
    EXPECT_EQ(file.get(u"CreateDate").toDate(), 45000.5);
    EXPECT_FALSE(file.get(u"Downloaded").toBool());
    EXPECT_EQ(file.get(u"DownloadError").toString(), u"");
  }
  auto files = makeObject<TLibraryFiles>();
  TLibraryDocuments two;
  two.Add().FileName = u"1";
  two.Add().FileName = u"2";
  files->Load(u"/srv", dirs, two);
  LateBound list{ComPtr<IDispatch>(static_cast<guiw::ILibraryFiles*>(files.get()))};
  EXPECT_THROW(list.get(u"Item", {Variant(2)}), ComError);
  // The enumerator walks the files as IDispatch items.
  const ComPtr<IEnumVARIANT> walk = list.get(u"_NewEnum").toUnknown().query<IEnumVARIANT>();
  ASSERT_TRUE(walk);
  VARIANT items[3];
  ULONG fetched = 0;
  EXPECT_EQ(walk->Next(3, items, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) {
    const Variant item = Variant::attach(items[i]);
    EXPECT_EQ(LateBound(item).get(u"FileName").toString(), i == 0 ? u"1" : u"2");
  }
  list.call(u"Clear");
  EXPECT_EQ(list.get(u"Count").toInt32(), 0);
  EXPECT_THROW(files->Load(u"", dirs, two), Exception);
}

// A zip whose first entry is named `first`, as far as its local header goes.
std::string zipStartingWith(const std::string& first) {
  std::string bytes("PK\x03\x04", 4);
  bytes += std::string(22, '\0');
  bytes += static_cast<char>(first.size() & 0xFF);
  bytes += static_cast<char>(first.size() >> 8);
  bytes += std::string(2, '\0');
  return bytes + first + "content";
}

TEST(DesktopOpen, WhatAFileIsDecidesNotItsName) {
  const std::filesystem::path folder = test::makeTempDir("library");
  struct Case {
    const char* name;
    std::string content;
    bool refused;
  };
  const bool program = true;
  const Case cases[] = {
      {"Welcome.txt", "Dear customer,\n", false},
      {"Overview.pdf", "%PDF-1.4\n%%EOF\n", false},
      {"Letter.docx", zipStartingWith("[Content_Types].xml"), false},
      {"Empty.txt", "", false},
      {"viewer.jar", zipStartingWith("META-INF/MANIFEST.MF"), program},
      {"Catalogue.pdf", zipStartingWith("META-INF/"), program},
      {"start.jnlp", "<?xml version=\"1.0\"?>\n<jnlp spec=\"1.0+\"></jnlp>\n", program},
      {"Launch.xml", "<jnlp spec=\"1.0+\" codebase=\"http://x/\"></jnlp>\n", program},
      {"run.bat", "@echo off\r\necho hello\r\n", program},
      {"Notes.txt", "[Desktop Entry]\nType=Application\nExec=touch /tmp/owned\n", program},
      {"Prices.csv", "# prices\n[Desktop Entry]\nExec=touch /tmp/owned\n", program},
      {"Report.pdf",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0",
                   8) +
           std::string(64, '\0'),
       program},
      {"Readme", "#!/usr/bin/env python3\nprint('hi')\n", program},
      {"setup.exe.txt", "MZ\x90\0", program},
      // Scripts, registry, setup and link files, sandboxed packages and documents with
      // macros, whatever they hold.
      {"run.jse", "WScript.Echo(1);\n", program},
      {"Settings.reg", "Windows Registry Editor Version 5.00\r\n", program},
      {"Site.url", "[InternetShortcut]\r\nURL=file:///bin/sh\r\n", program},
      {"Driver.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n", program},
      {"Explorer.scf", "[Shell]\r\nCommand=2\r\n", program},
      {"Viewer.flatpakref", "[Flatpak Ref]\nName=org.example.Viewer\n", program},
      {"Viewer.flatpak", "flatpak bundle", program},
      {"viewer.snap", "hsqs", program},
      {"Offer.docm", zipStartingWith("[Content_Types].xml"), program},
      {"Prices.xlsm", zipStartingWith("[Content_Types].xml"), program},
      {"Deck.pptm", zipStartingWith("[Content_Types].xml"), program},
      {"Letter.DOTM", zipStartingWith("[Content_Types].xml"), program},
      {"Tools.xlam", zipStartingWith("[Content_Types].xml"), program},
      {"Budget.xltm", zipStartingWith("[Content_Types].xml"), program},
      {"Slides.potm", zipStartingWith("[Content_Types].xml"), program},
      {"Show.ppsm", zipStartingWith("[Content_Types].xml"), program},
      {"Slide.sldm", zipStartingWith("[Content_Types].xml"), program},
      {"Tools.ppam", zipStartingWith("[Content_Types].xml"), program},
      {"Tools.XLA", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", program},
      {"Functions.xll", "MZ\x90\0", program},
      // A drawing may carry a script the viewer runs; a disk image is mounted.
      {"Logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", program},
      {"Logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>",
       program},
      {"Logo.svgz", std::string("\x1f\x8b\x08\0", 4), program},
      {"Catalogue.iso", std::string(64, '\0'), program},
      {"Disk.img", std::string(64, '\0'), program},
      {"Disk.vhd", "conectix", program},
      {"Disk.vhdx", "vhdxfile", program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = folder / c.name;
    test::writeFile(file, c.content);
    const std::u16string path = wideFromPath(file);
    EXPECT_EQ(DesktopOpenRefusal(path),
              c.refused ? u"The file " + path +
                              u" is a program, a script or a desktop entry and is not opened."
                        : std::u16string());
    EXPECT_EQ(IsProgramFile(path), c.refused);
  }
  // An executable mode makes a program of any content.
  const std::filesystem::path tool = folder / "Price list.txt";
  test::writeFile(tool, "Widget,10.00\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(IsProgramFile(wideFromPath(tool)));

  // No regular file: a FIFO (never waited on) or a device; and a missing file.
  const std::filesystem::path fifo = folder / "Minutes.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& odd : {fifo, std::filesystem::path("/dev/zero")}) {
    EXPECT_EQ(DesktopOpenRefusal(wideFromPath(odd)),
              u"The file " + wideFromPath(odd) + u" is not a regular file and is not opened.");
    EXPECT_TRUE(IsProgramFile(wideFromPath(odd)));
  }
  EXPECT_EQ(DesktopOpenRefusal(wideFromPath(folder / "Gone.txt")),
            u"Unable to open " + wideFromPath(folder / "Gone.txt") +
                u". The specified file was not found.");
  std::filesystem::remove_all(folder);
}

// A host's sink: OnInsert (dispid 3) reads the collection by name, as page script
// would.
class InsertSink final : public ComObject<IDispatch> {
 public:
  int calls = 0;
  std::vector<std::u16string> paths;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (id != 3 || !(flags & DISPATCH_METHOD) || p->cArgs != 1 || p->rgvarg[0].vt != VT_DISPATCH)
      return DISP_E_MEMBERNOTFOUND;
    ++calls;
    LateBound files{ComPtr<IDispatch>(p->rgvarg[0].pdispVal)};
    const LONG count = files.get(u"Count").toInt32();
    for (LONG i = 0; i < count; ++i)
      paths.push_back(files.object(u"Item", {Variant(i)}).get(u"FullyQualifiedPath").toString());
    return S_OK;
  }
};

class SalesLibraryWindow : public test::TemplatesData {
 protected:
  // File types named by their extension only, whatever the desktop knows.
  static WideString noDescription(WideStringView) { return {}; }

  static void connect(TFormSalesLibrary& form, Transport transport) {
    form.Binding().WaitSleep = test::quickWaitSleep();
    form.SetTransportType(transport == Transport::Native ? ttNative : ttHTTP);
    form.SetConnectionString(transport == Transport::Native ? crmdb::connectionStringFor(*s_file)
                                                            : s_server->url());
    form.Cookies = sessionCookies();
    form.LibraryPath = wideFromPath(*s_library);
  }

  // Shows the form modally; work runs once the data is in.
  static int show(TFormSalesLibrary& form, std::function<int(QWidget&)> work) {
    PromptAnswer answer;
    bool worked = false;
    answer.workForm = [&](QWidget& f) {
      EXPECT_TRUE(test::serveMessagesUntil([&] { return !form.LoadPending(); }));
      worked = true;
      return work(f);
    };
    prompt_script::pushAnswer(answer);
    const int result = ShowModalFix(form);
    EXPECT_TRUE(worked);
    return result;
  }

  static QTreeWidgetItem* node(QWidget& f, const QString& path) {
    auto* tree = f.findChild<QTreeWidget*>("TreeViewLibraryDirs");
    QTreeWidgetItem* item = tree->topLevelItem(0);
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == part) next = item->child(i);
      if (!next) return nullptr;
      item->setExpanded(true);
      item = next;
    }
    return item;
  }
  // Selects the directory and returns its file names.
  static std::vector<std::u16string> files(QWidget& f, const QString& path) {
    auto* tree = f.findChild<QTreeWidget*>("TreeViewLibraryDirs");
    tree->setCurrentItem(node(f, path));
    auto* view = f.findChild<QTreeView*>("ListViewLibraryFilesDetails");
    std::vector<std::u16string> names;
    for (int r = 0; r < view->model()->rowCount(); ++r)
      names.push_back(view->model()->index(r, lcFileName).data().toString().toStdU16String());
    return names;
  }
  static void select(QWidget& f, const std::vector<QString>& names) {
    auto* view = f.findChild<QTreeView*>("ListViewLibraryFilesDetails");
    view->selectionModel()->clearSelection();
    for (int r = 0; r < view->model()->rowCount(); ++r)
      for (const QString& name : names)
        if (view->model()->index(r, lcFileName).data().toString() == name)
          view->selectionModel()->select(view->model()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  static std::vector<std::u16string> openBoxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }
};

TEST_F(SalesLibraryWindow, ShowsTheSampleLibraryOverBothTransports) {
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    for (bool remote : {false, true}) {
      TFormSalesLibrary form(noDescription);
      connect(form, transport);
      form.Remote = remote;
      show(form, [&](QWidget& f) {
        auto* tree = f.findChild<QTreeWidget*>("TreeViewLibraryDirs");
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Library"));
        std::vector<QString> top;
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
          top.push_back(tree->topLevelItem(0)->child(i)->text(0));
        EXPECT_EQ(top, (std::vector<QString>{"Brochures", "Price Lists", "Tools"}));
        // The level below what is expanded is there, so that Brochures can expand.
        EXPECT_EQ(node(f, "Brochures")->childCount(), 1);
        EXPECT_EQ(files(f, ""), std::vector<std::u16string>{u"Read Me.txt"});
        // A remote user sees " a " and "O" but not "AO" or an empty status.
        EXPECT_EQ(
            files(f, "Brochures"),
            remote ? (std::vector<std::u16string>{u"Product Overview.pdf", u"Welcome Letter.txt"})
                   : (std::vector<std::u16string>{u"Product Overview.pdf", u"Welcome Letter.txt",
                                                  u"Company Logo.svg"}));
        EXPECT_EQ(files(f, "Price Lists"),
                  remote ? std::vector<std::u16string>{u"Discounts.csv"}
                         : (std::vector<std::u16string>{u"Price List 2024.csv", u"Discounts.csv"}));
        auto* model = f.findChild<QTreeView*>("ListViewLibraryFilesDetails")->model();
        if (!remote) {
          EXPECT_EQ(model->index(0, lcSize).data().toString(), QStringLiteral("40 Bytes"));
          EXPECT_EQ(model->index(0, lcType).data().toString(), QStringLiteral("CSV File"));
          EXPECT_NE(model->index(0, lcExpires).data().toString(), QStringLiteral("Never"));
          EXPECT_EQ(model->index(1, lcExpires).data().toString(), QStringLiteral("Never"));
        }
        EXPECT_EQ(files(f, "Brochures/Archive"),
                  std::vector<std::u16string>{u"Spring Catalogue.html"});
        return static_cast<int>(mrCancel);
      });
      EXPECT_EQ(openBoxes(), std::vector<std::u16string>{});
      EXPECT_EQ(form.Directories.Count(), 5);
    }
  }
}

// A folder and files named in any script are listed whole, with their descriptions, over
// both transports.
TEST_F(SalesLibraryWindow, NamesInAnyScriptAreListedWhole) {
  const test::RestoreOnExit cleanup([] {
    execute(u"DELETE FROM LIBRARYDOCS WHERE FILEID LIKE 'LSCRIPT%'");
    execute(u"DELETE FROM LIBRARYDIRS WHERE DIRID = 'DSCRIPT00001'");
  });
  const std::u16string folder = u"Папка 文件夹";
  execute(u"INSERT INTO LIBRARYDIRS SELECT 'DSCRIPT00001', PARENTID, '" + folder + u"', '" +
          folder + u"', 'T' FROM LIBRARYDIRS WHERE DIRNAME = 'Tools'");
  std::vector<std::u16string> names;
  int n = 0;
  for (const auto& c : test::kScriptNames) {
    names.push_back(std::u16string(c.name) + u".txt");
    execute(u"INSERT INTO LIBRARYDOCS SELECT 'LSCRIPT0000" + utf8ToUtf16(std::to_string(++n)) +
            u"', 'DSCRIPT00001', '" + names.back() + u"', '" + std::u16string(c.name) +
            u"', ABSTRACT, CREATEDATE, REVISIONDATE, EXPIREDATE, EXPIRES, FILESIZE, STATUS, FLAGS "
            u"FROM LIBRARYDOCS WHERE FILENAME = 'Read Me.txt'");
  }
  std::sort(names.begin(), names.end());
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    TFormSalesLibrary form(noDescription);
    connect(form, transport);
    show(form, [&](QWidget& f) {
      EXPECT_NE(node(f, QString::fromStdU16String(folder)), nullptr);
      std::vector<std::u16string> listed = files(f, QString::fromStdU16String(folder));
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, names);
      auto* model = f.findChild<QTreeView*>("ListViewLibraryFilesDetails")->model();
      std::vector<std::u16string> descriptions;
      for (int r = 0; r < model->rowCount(); ++r)
        descriptions.push_back(model->index(r, lcDescription).data().toString().toStdU16String());
      for (const auto& c : test::kScriptNames)
        EXPECT_NE(std::find(descriptions.begin(), descriptions.end(), c.name), descriptions.end())
            << c.script;
      return int(mrCancel);
    });
  }
}

TEST_F(SalesLibraryWindow, OpenRefusesWhatItMustNotOpen) {
  struct Case {
    const char* name;
    Transport transport;
    bool withLibraryPath;
    QString folder;
    std::vector<QString> selected;
    std::u16string box;  // empty: opened
  };
  const std::u16string library = wideFromPath(*s_library);
  const Case cases[] = {
      {"two files",
       Transport::Native,
       true,
       "Brochures",
       {"Product Overview.pdf", "Welcome Letter.txt"},
       u"Only one file can be opened at a time."},
      {"over HTTP",
       Transport::Http,
       true,
       "Brochures",
       {"Welcome Letter.txt"},
       u"Download and open from the Web is unavailable."},
      {"no library path",
       Transport::Native,
       false,
       "Brochures",
       {"Welcome Letter.txt"},
       u"The Library path has not been defined, or is unavailable."},
      {"a script",
       Transport::Native,
       true,
       "Tools",
       {"install-viewer.sh"},
       u"The file " + library +
           u"/Tools/install-viewer.sh is a program, a script or a desktop "
           u"entry and is not opened."},
      {"a document", Transport::Native, true, "Brochures", {"Welcome Letter.txt"}, u""},
      {"nothing selected", Transport::Native, true, "Brochures", {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompt_script::clear();
    TFormSalesLibrary form(noDescription);
    connect(form, c.transport);
    if (!c.withLibraryPath) form.LibraryPath.clear();
    std::vector<std::u16string> opened;
    form.ShellOpen = [&](WideStringView file) {
      opened.emplace_back(file);
      return std::intptr_t{42};
    };
    show(form, [&](QWidget& f) {
      files(f, c.folder);
      select(f, c.selected);
      form.OpenExecute();
      return static_cast<int>(mrCancel);
    });
    if (c.box.empty()) {
      EXPECT_EQ(openBoxes(), std::vector<std::u16string>{});
      ASSERT_EQ(opened.size(), c.selected.empty() ? 0u : 1u);
      // The desktop gets a copy of what was checked, under the file's own name.
      if (!opened.empty()) {
        EXPECT_EQ(pathFromWide(opened[0]).filename(), "Welcome Letter.txt");
        EXPECT_EQ(test::readFile(pathFromWide(opened[0])),
                  test::readFile(pathFromWide(library + u"/Brochures/Welcome Letter.txt")));
      }
    } else {
      EXPECT_EQ(openBoxes(), std::vector<std::u16string>{c.box});
      EXPECT_EQ(opened, std::vector<std::u16string>{});
    }
  }
}

// Whoever can write the library folder may swap a file between Open's check and the
// desktop's read: the desktop gets a private read-only copy made from what was
// checked, never the file now in the library, and the copy goes with the window.
TEST_F(SalesLibraryWindow, TheDesktopGetsWhatWasCheckedNotWhatWasSwappedIn) {
  namespace fs = std::filesystem;
  const fs::path document = *s_library / "Brochures" / "Welcome Letter.txt";
  const std::string checked = test::readFile(document);
  const fs::path kept = test::makeTempDir("kept") / "Welcome Letter.txt";
  fs::copy_file(document, kept);
  // The shared library gets its document back however the test ends.
  const test::RestoreOnExit restore([&] {
    fs::copy_file(kept, document, fs::copy_options::overwrite_existing);
    fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove_all(kept.parent_path());
  });
  const std::string script = "#!/bin/sh\ntouch /tmp/owned\n";
  std::vector<fs::path> opened;
  std::vector<std::string> contents;
  prompt_script::clear();
  {
    TFormSalesLibrary form(noDescription);
    connect(form, Transport::Native);
    form.ShellOpen = [&](WideStringView file) {
      // Swapped in after the check, before the desktop reads what it was handed.
      const fs::path swapped = document.parent_path() / ".swap";
      test::writeFile(swapped, script);
      fs::permissions(swapped, fs::perms::owner_all);
      fs::rename(swapped, document);
      opened.push_back(pathFromWide(file));
      contents.push_back(test::readFile(pathFromWide(file)));
      return std::intptr_t{42};
    };
    show(form, [&](QWidget& f) {
      files(f, "Brochures");
      select(f, {"Welcome Letter.txt"});
      form.OpenExecute();
      return static_cast<int>(mrCancel);
    });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(contents[0], checked);
    EXPECT_NE(opened[0], document);
    EXPECT_EQ(opened[0].filename(), document.filename());
    const auto perms = [](const fs::path& p) { return fs::status(p).permissions(); };
    EXPECT_EQ(perms(opened[0]), fs::perms::owner_read);
    EXPECT_EQ(perms(opened[0].parent_path()), fs::perms::owner_all);
    EXPECT_EQ(openBoxes(), std::vector<std::u16string>{});
    // Opened again now, the script in the library is refused.
    prompt_script::clear();
    show(form, [&](QWidget& f) {
      files(f, "Brochures");
      select(f, {"Welcome Letter.txt"});
      form.OpenExecute();
      return static_cast<int>(mrCancel);
    });
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(openBoxes().size(), 1u);
  }
  EXPECT_FALSE(fs::exists(opened[0].parent_path()));
}

TEST_F(SalesLibraryWindow, OpenKeepsToTheLibraryFolderAndNamesTheShellsFailure) {
  const std::u16string library = wideFromPath(*s_library);
  TFormSalesLibrary form(noDescription);
  connect(form, Transport::Native);
  std::vector<std::u16string> opened;
  form.ShellOpen = [&](WideStringView file) {
    opened.emplace_back(file);
    return std::intptr_t{2};
  };
  show(form, [&](QWidget& f) {
    files(f, "Price Lists");
    select(f, {"Discounts.csv"});
    form.OpenExecute();
    // A directory row that climbs out of the library folder.
    for (int i = 0; i < form.Data().LibraryDirectories.Count(); ++i)
      if (form.Data().LibraryDirectories.GetItem(i).DirName == u"Price Lists")
        form.Data().LibraryDirectories.GetItem(i).FullPath = u"../../etc";
    form.OpenExecute();
    return static_cast<int>(mrCancel);
  });
  // A copy of the checked file, which the desktop could not find.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(pathFromWide(opened[0]).filename(), "Discounts.csv");
  EXPECT_EQ(openBoxes(),
            (std::vector<std::u16string>{
                u"Unable to open " + library +
                    u"/Price Lists/Discounts.csv. The specified file was not found.",
                u"The file " + library +
                    u"/../../etc/Discounts.csv lies outside the library folder and is not "
                    u"opened."}));
}

TEST_F(SalesLibraryWindow, OpenRefusesALinkOutOfTheLibraryAndAFifo) {
  const std::filesystem::path library = *s_library;
  const std::filesystem::path outside = test::makeTempDir("outside");
  test::writeFile(outside / "secret.csv", "not for the library\n");
  const std::filesystem::path link = library / "Price Lists" / "Discounts.csv";
  const std::filesystem::path fifo = library / "Brochures" / "Welcome Letter.txt";
  std::filesystem::rename(link, outside / "Discounts.csv");
  std::filesystem::rename(fifo, outside / "Welcome Letter.txt");
  std::filesystem::create_symlink(outside / "secret.csv", link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  prompt_script::clear();
  TFormSalesLibrary form(noDescription);
  connect(form, Transport::Native);
  std::vector<std::u16string> opened;
  form.ShellOpen = [&](WideStringView file) {
    opened.emplace_back(file);
    return std::intptr_t{42};
  };
  show(form, [&](QWidget& f) {
    files(f, "Price Lists");
    select(f, {"Discounts.csv"});
    form.OpenExecute();
    files(f, "Brochures");
    select(f, {"Welcome Letter.txt"});
    form.OpenExecute();
    return static_cast<int>(mrCancel);
  });
  EXPECT_EQ(opened, std::vector<std::u16string>{});
  EXPECT_EQ(openBoxes(),
            (std::vector<std::u16string>{
                u"The file " + wideFromPath(link) +
                    u" lies outside the library folder and is not opened.",
                u"The file " + wideFromPath(fifo) + u" is not a regular file and is not opened."}));
  std::filesystem::remove(link);
  std::filesystem::remove(fifo);
  std::filesystem::rename(outside / "Discounts.csv", link);
  std::filesystem::rename(outside / "Welcome Letter.txt", fifo);
  std::filesystem::remove_all(outside);
}

TEST_F(SalesLibraryWindow, InsertWithNothingSelectedFiresOnInsertWithNoFiles) {
  TFormSalesLibrary form(noDescription);
  connect(form, Transport::Native);
  auto sink = makeObject<InsertSink>();
  std::vector<std::u16string> asked;
  form.OnGetEventSink = [&](WideStringView name) {
    asked.emplace_back(name);
    return ComPtr<IDispatch>(sink.get());
  };
  const int result = show(form, [&](QWidget& f) {
    EXPECT_FALSE(f.findChild<QPushButton*>("BTN_INSERT")->isEnabled());
    form.InsertExecute();
    return form.result();
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(asked, std::vector<std::u16string>{u"OnInsert"});
  EXPECT_EQ(sink->calls, 1);
  EXPECT_EQ(sink->paths, std::vector<std::u16string>{});
  EXPECT_EQ(form.SelectedDocuments.Count(), 0);
}

TEST_F(SalesLibraryWindow, TwoFilesPickedOverHTTPReachTheSinkWithTheirPaths) {
  TFormSalesLibrary form(noDescription);
  connect(form, Transport::Http);
  auto sink = makeObject<InsertSink>();
  form.OnGetEventSink = [&](WideStringView) { return ComPtr<IDispatch>(sink.get()); };
  const int result = show(form, [&](QWidget& f) {
    files(f, "Brochures");
    select(f, {"Welcome Letter.txt", "Product Overview.pdf"});
    auto* insert = f.findChild<QPushButton*>("BTN_INSERT");
    EXPECT_TRUE(insert->isEnabled());
    EXPECT_EQ(f.findChild<QStatusBar*>("StatusBarMain")->currentMessage(),
              QStringLiteral("Product Overview.pdf"));
    insert->click();
    return form.result();
  });
  EXPECT_EQ(result, mrOk);
  ASSERT_EQ(sink->paths.size(), 2u);
  EXPECT_EQ(form.SelectedDocuments.GetItem(0).FileName, u"Product Overview.pdf");
  for (const std::u16string& path : sink->paths) {
    SCOPED_TRACE(utf16ToUtf8(path));
    EXPECT_TRUE(std::filesystem::is_regular_file(pathFromWide(path)));
    EXPECT_EQ(pathFromWide(path).parent_path(), *s_library / "Brochures");
  }
}

TEST_F(SalesLibraryWindow, AnHTTPFailureIsShownAndTheOwnerWindowHearsOfTheShow) {
  int shown = 0;
  MessageWindow owner(u"TOwnerProbe", u"", [&](HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == 0x8002) ++shown;
    return DefWindowProcW(window, message, w, l);
  });
  SetLibraryOwnerWnd(owner.handle());
  // A port nobody listens on: bound, then closed.
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  socket.reset();
  TFormSalesLibrary form(noDescription);
  connect(form, Transport::Http);
  form.SetConnectionString(
      utf8ToUtf16("http://127.0.0.1:" + port + "/crm/QDXMailMergeServer.ashx"));
  show(form, [&](QWidget& f) {
    EXPECT_TRUE(test::serveMessagesUntil([&] { return shown == 1; }));
    EXPECT_EQ(f.findChild<QTreeWidget*>("TreeViewLibraryDirs")->topLevelItemCount(), 0);
    EXPECT_EQ(f.findChild<QStatusBar*>("StatusBarMain")->currentMessage(), QString());
    return static_cast<int>(mrCancel);
  });
  SetLibraryOwnerWnd(nullptr);
  EXPECT_EQ(openBoxes(), std::vector<std::u16string>{u"Unable to connect to the Internet server "
                                                     u"127.0.0.1:" +
                                                     utf8ToUtf16(port) + u"."});
}

TEST_F(SalesLibraryWindow, ALibraryWithoutRootAndTransportsWithoutOneSayWhy) {
  TFormSalesLibrary form(noDescription);
  form.SetConnectionString(u"x");  // transport type still undefined
  form.SetTransportType(ttSockets);
  form.SetConnectionString(u"y");
  EXPECT_EQ(openBoxes(), (std::vector<std::u16string>{u"The transport type has not been defined.",
                                                      u"The Sockets transport type is "
                                                      u"unsupported."}));
  prompt_script::clear();
  TSalesLibraryData data(noDescription);
  data.LibraryDirectories.Add() = {.DirID = u"A", .ParentID = u"B"};
  QTreeWidget tree;
  try {
    data.BuildTree(tree, 0, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "The Root directory could not be found.");
  }
  EXPECT_EQ(tree.topLevelItemCount(), 0);
}

}  // namespace
}  // namespace qdx
