// qdxhost gui library [--select FILE,...]: the sales-library window as the CRM client
// opens it through the library's SalesLibrary object, signed in as ADMIN on the
// sample database and its sample library; the files the user inserts are printed as
// OnInsert brings them. --select picks the named files in the window, as the user
// would, for a scripted run (--press BTN_INSERT).
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "host/client/gui_session.h"
#include "host/client/gui_window_script.h"
#include "host/client/host_command.h"
#include "host/client/scoped_window.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

constexpr CommandOption kOptions[] = {
    {"--select", "FILE,...", "select these library files (by file name) when the window opens"},
};

// A file --select names is one of the library's, in any of its folders: a name it does
// not hold is told before the window opens, as a template or group not found is.
void requireLibraryFiles(const std::filesystem::path& library, const std::deque<QString>& names) {
  std::set<QString> held;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(library, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error)) held.insert(QString::fromStdString(it->path().filename()));
  for (const QString& name : names)
    if (!held.contains(name))
      throw std::runtime_error("no file of the library is named '" +
                               printable(name.toStdU16String()) + "'");
}

std::deque<QString> parseSelect(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  std::deque<QString> names;
  for (const QString& name :
       QString::fromStdString(parsed.value("--select")).split(u',', Qt::SkipEmptyParts))
    names.push_back(name);
  return names;
}

// The rows of the file list (column 0 the file name) that hold the names.
QList<QModelIndex> rowsNamed(const QAbstractItemModel& model, const std::deque<QString>& names) {
  QList<QModelIndex> rows;
  for (int r = 0; r < model.rowCount(); ++r)
    if (std::find(names.begin(), names.end(), model.index(r, 0).data().toString()) != names.end())
      rows.push_back(model.index(r, 0));
  return rows;
}

// As the user does it: opens folder after folder until the list shows the first
// named file, then selects the named files of that folder. A name not selected so
// ends the run, nothing inserted.
void selectFiles(GuiSession& session, QWidget& window, const std::deque<QString>& names) {
  auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeViewLibraryDirs"));
  auto* list = window.findChild<QTreeView*>(QStringLiteral("ListViewLibraryFilesDetails"));
  if (!tree || !list) return;
  std::deque<QString> missing = names;
  std::deque<QTreeWidgetItem*> folders;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) folders.push_back(tree->topLevelItem(i));
  while (!folders.empty()) {
    QTreeWidgetItem* folder = folders.front();
    folders.pop_front();
    tree->setCurrentItem(folder);
    folder->setExpanded(true);  // the window adds the sub-folders' own children now
    for (int i = 0; i < folder->childCount(); ++i) folders.push_back(folder->child(i));
    const QList<QModelIndex> rows = rowsNamed(*list->model(), names);
    if (rows.isEmpty()) continue;
    for (const QModelIndex& row : rows)
      list->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    std::erase_if(missing, [&rows](const QString& name) {
      return std::any_of(rows.begin(), rows.end(),
                         [&name](const QModelIndex& row) { return row.data().toString() == name; });
    });
    break;
  }
  if (missing.empty()) return;
  std::string listed;
  for (const QString& name : missing)
    listed += (listed.empty() ? "'" : ", '") + printable(name.toStdU16String()) + "'";
  // Files are chosen in one folder's list, as the user chooses them.
  const auto found = std::find_if(names.begin(), names.end(), [&missing](const QString& name) {
    return std::find(missing.begin(), missing.end(), name) == missing.end();
  });
  if (found != names.end())
    listed += " in the folder of '" + printable(found->toStdU16String()) + "'";
  session.fail("no library file named " + listed, &window);
}

// The host's OnInsert: each file with its path, as the collection hands it.
void printInserted(const DispatchEvent& event) {
  const LateBound files(event.args[0]);
  const int count = files.get(u"Count").toInt32();
  std::printf("inserted: %d file(s)\n", count);
  for (int i = 0; i < count; ++i) {
    const LateBound file(files.get(u"Item", {Variant(i)}));
    std::printf("  %s\n", printable(file.get(u"FullyQualifiedPath").toString()).c_str());
  }
}

int salesLibrary(GuiSession& session, std::span<const std::string> args) {
  const std::deque<QString> names = parseSelect(args);
  const std::filesystem::path folder = crmdb::sampleLibraryFolderFor(crmdb::defaultDatabaseFile());
  requireLibraryFiles(folder, names);
  const LateBound library(createInstanceByName(guiw::kSalesLibraryProgId).query<IDispatch>());
  library.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(library);
  // The transport first: the connection string binds the one chosen.
  library.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
  library.put(u"ConnectionString", Variant(session.connection()));
  library.put(u"UserID", Variant(utf8ToUtf16(crmdb::kAdminUserId)));
  library.put(u"LibraryPath", Variant(utf8ToUtf16(folder.string())));

  ComPtr<EventSink> sink =
      makeObject<EventSink>(guiw::DIID_ISalesLibraryEvents, [](const DispatchEvent& event) {
        try {
          if (event.id == guiw::kOnInsert) printInserted(event);
          return S_OK;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "qdxhost gui library: OnInsert: %s\n", e.what());
          return E_FAIL;
        }
      });
  const EventConnection events(library.dispatch(), guiw::DIID_ISalesLibraryEvents,
                               static_cast<IDispatch*>(sink.get()));

  const WhenWindowShown select(
      QStringLiteral("TFormSalesLibrary"),
      names.empty() ? std::function<void(QWidget&)>()
                    : [&](QWidget& w) { selectFiles(session, w, names); });
  const int result = library.call(u"ShowModal").toInt32();
  std::printf("%s\n", result == guiw::resOk ? "inserted" : "canceled");
  return result == guiw::resOk ? 0 : kExitCanceled;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(library, "library", "[--select FILE,...]",
                "the sales library; Insert prints the files it hands the host", qdx::host::kOptions,
                qdx::host::salesLibrary)
