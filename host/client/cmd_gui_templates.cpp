// qdxhost gui templates [--select NAME]: the template manager as the CRM client opens
// it through the library's TemplateEditor object, signed in as ADMIN on the sample
// database. The host answers the window's requests for the leaders and for a schema
// rebuild from the sample database and prints what each event carried; after OK it
// prints the chosen template's name and PLUGINID. --select picks the named template
// in the tree, as the user would, for a scripted run (--press btnOK).
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/client/gui_session.h"
#include "host/client/gui_window_script.h"
#include "host/client/host_command.h"
#include "host/client/scoped_window.h"
#include "host/client/stored_names.h"
#include "host/client/user_answers.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/base/name_case.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

namespace events = guiw::template_editor_events;

constexpr CommandOption kOptions[] = {
    {"--select", "NAME", "select this template in the tree when the window opens"},
};

QString parseSelect(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  return QString::fromStdString(parsed.value("--select"));
}

// A template's node (under its family, under the public or private root) shows its
// name, then an owner in brackets or the gap before its date: the node that reads so is
// picked by the one rule of stored names (its family is its parent node).
void selectTemplate(GuiSession& session, QWidget& window, const QString& name) {
  auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("tvTemplates"));
  if (!tree) return;
  const std::u16string asked = name.toStdU16String();
  // Each character is upper-cased on its own: the name's upper case begins the node's.
  const WideString wanted = nameUpperCase(asked);
  const auto readsAs = [](std::u16string_view text, std::u16string_view start) {
    return text.starts_with(start) && (text.size() == start.size() || text[start.size()] == u' ');
  };
  std::vector<StoredName> rows;
  std::vector<QTreeWidgetItem*> nodes;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    QTreeWidgetItem* node = *it;
    const std::u16string text = node->text(0).toStdU16String();
    const bool isTemplate = node->parent() && node->parent()->parent();
    if (!isTemplate || !readsAs(nameUpperCase(text), wanted)) continue;
    // A node of another case is told by all it shows.
    rows.push_back({utf8ToUtf16(std::to_string(nodes.size())), readsAs(text, asked) ? asked : text,
                    node->parent()->text(0).toStdU16String(), u""});
    nodes.push_back(node);
  }
  try {
    const StoredName found = findStoredName(
        asked, u"", "template", [&](const std::u16string& family, const std::u16string&) {
          return family.empty() ? rows : std::vector<StoredName>();
        });
    tree->setCurrentItem(nodes.at(std::stoul(utf16ToUtf8(found.id))));
  } catch (const std::runtime_error& e) {
    // Nothing is chosen for a name the tree does not show, or shows in several cases
    // only: the run ends, the window cancelled.
    session.fail(e.what(), &window);
  }
}

std::string text(const Variant& v) {
  return v.vt == VT_EMPTY || v.vt == VT_NULL ? std::string() : printable(v.toString());
}

// The host shows no merged preview of its own: ERR_ABORT tells the window to go
// without one, as the CRM client does when it cannot merge.
void answerShowPreview(const DispatchEvent& event) {
  std::printf("preview: %s for '%s', show %s; answered ERR_ABORT\n", text(event.args[0]).c_str(),
              text(event.args[1]).c_str(), event.args[2].toBool() ? "true" : "false");
  uParamsUtil::SetParamValue(event.args[3], u"MergedFileName", Variant(u"ERR_ABORT"), true);
  uParamsUtil::SetParamValue(event.args[3], u"Success", Variant(true), true);
}

int templates(GuiSession& session, std::span<const std::string> args) {
  const QString name = parseSelect(args);
  auto db = ado::Connection::create();
  db->Open(session.connection());

  const LateBound editor(createInstanceByName(guiw::kTemplateEditorProgId).query<IDispatch>());
  editor.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(editor);
  // The transport first: the connection string binds the one chosen.
  editor.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
  editor.put(u"ConnectionString", Variant(session.connection()));
  editor.put(u"UserID", Variant(utf8ToUtf16(crmdb::kAdminUserId)));
  editor.put(
      u"LibraryPath",
      Variant(utf8ToUtf16(crmdb::sampleLibraryFolderFor(crmdb::defaultDatabaseFile()).string())));

  ComPtr<EventSink> sink =
      makeObject<EventSink>(guiw::DIID_ITemplateEditorEvents, [&](const DispatchEvent& event) {
        try {
          if (event.id == events::kOnTemplateSelected)
            std::printf("template selected: %s %s\n", text(event.args[0]).c_str(),
                        text(event.args[1]).c_str());
          else if (event.id == events::kOnRequestLeaders)
            answerLeaders(*db, event);
          else if (event.id == events::kOnRequestRebuildSchema)
            answerRebuildSchema(session.connection(), event);
          else if (event.id == events::kOnShowPreview)
            answerShowPreview(event);
          return S_OK;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "qdxhost gui templates: answering event %d: %s\n",
                       static_cast<int>(event.id), e.what());
          return E_FAIL;
        }
      });
  const EventConnection events(editor.dispatch(), guiw::DIID_ITemplateEditorEvents,
                               static_cast<IDispatch*>(sink.get()));

  const WhenWindowShown select(
      QStringLiteral("FormTemplates"), name.isEmpty()
                                           ? std::function<void(QWidget&)>()
                                           : [&](QWidget& w) { selectTemplate(session, w, name); });
  const int result = editor.call(u"ShowModal").toInt32();
  if (result == guiw::resOk)
    std::printf("chosen: %s PLUGINID %s\n", text(editor.get(u"SelectedTemplateName")).c_str(),
                text(editor.get(u"SelectedTemplatePluginID")).c_str());
  else if (result == guiw::resAbort)
    std::printf("merge requested: %s PLUGINID %s\n",
                text(editor.get(u"SelectedTemplateName")).c_str(),
                text(editor.get(u"SelectedTemplatePluginID")).c_str());
  else
    std::printf("canceled\n");
  return result == guiw::resOk || result == guiw::resAbort ? 0 : kExitCanceled;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(templates, "templates", "[--select NAME]",
                "the template manager: browse, edit, share and choose templates",
                qdx::host::kOptions, qdx::host::templates)
