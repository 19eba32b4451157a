// qdxhost gui labels [--group NAME] [--contact ID] [--layout NAME]: the address-labels
// window as the CRM client opens it through the library's AddressLabels object,
// signed in as ADMIN on the sample database, with the named group (and contact) as
// the host's current ones. The host answers the window's group requests from the
// groups' stored queries. Labels are printed by the CRM client's report engine, which
// the sample host does not have: it prints the request OnPrint hands that engine (the
// layout, the record selection, the sort) instead, and no label reaches a printer. --layout
// picks that label layout in the window, as the user would, for a scripted run
// (--press BTN_PRINT).
#include <QComboBox>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/client/gui_current_record.h"
#include "host/client/gui_session.h"
#include "host/client/gui_window_script.h"
#include "host/client/host_command.h"
#include "host/client/sample_groups.h"
#include "host/client/scoped_window.h"
#include "host/client/stored_names.h"
#include "host/client/user_answers.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/name_case.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"
#include "shared/params_util.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

struct Options {
  std::string group, contact, layout;
};

constexpr CommandOption kOptions[] = {
    {"--contact", "ID", "the current contact (Merge With: current record)"},
    {"--group", "NAME", "the current contact group (Merge With: current group)"},
    {"--layout", "NAME", "the label layout chosen when the window opens"},
};

Options parse(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  return {parsed.value("--group"), parsed.value("--contact"), parsed.value("--layout")};
}

// In place of the CRM client's report engine: prints the request it would get and
// reports success.
void printLabels(const DispatchEvent& event) {
  std::printf("print: layout %s\n", printable(event.args[0].toString()).c_str());
  std::printf("  selection: %s\n", printable(event.args[1].toString()).c_str());
  const Variant& sorts = event.args[2];
  if (sorts.vt == (VT_ARRAY | VT_VARIANT) && sorts.parray) {
    SafeArray view = SafeArray::attach(sorts.parray);
    for (LONG row = view.lowerBound(1); row <= view.upperBound(1); ++row)
      std::printf("  sort: %s %s\n", printable(view.getVariant({row, 0}).toString()).c_str(),
                  view.getVariant({row, 1}).toString() == u"1" ? "descending" : "ascending");
    view.detach();
  } else {
    std::printf("  sort: none\n");
  }
  std::printf("  report: %s\n", event.args[3].vt == VT_EMPTY ? "none" : "given");
  uParamsUtil::SetParamValue(event.args[4], u"Success", Variant(true), true);
}

// As the user does it: picks the layout of that name, by the one rule of stored names.
void pickLayout(QWidget& window, const QString& name) {
  auto* layouts = window.findChild<QComboBox*>(QStringLiteral("ComboBoxLabels"));
  const std::u16string asked = name.toStdU16String();
  const WideString wanted = nameUpperCase(asked);
  std::vector<StoredName> rows;
  for (int i = 0; layouts && i < layouts->count(); ++i) {
    const std::u16string text = layouts->itemText(i).toStdU16String();
    if (nameUpperCase(text) == wanted)
      rows.push_back({utf8ToUtf16(std::to_string(i)), text, u"", u""});
  }
  try {
    const int index = std::stoi(
        utf16ToUtf8(findStoredName(asked, u"", "layout",
                                   [&](const std::u16string& family, const std::u16string&) {
                                     return family.empty() ? rows : std::vector<StoredName>();
                                   })
                        .id));
    layouts->setCurrentIndex(index);
    emit layouts->activated(index);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "qdxhost gui labels: %s\n", e.what());
  }
}

int addressLabels(GuiSession& session, std::span<const std::string> args) {
  const Options o = parse(args);
  auto db = ado::Connection::create();
  db->Open(session.connection());

  const LateBound labels(createInstanceByName(guiw::kAddressLabelsProgId).query<IDispatch>());
  labels.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(labels);
  // The transport first: the connection string binds the one chosen.
  labels.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
  labels.put(u"ConnectionString", Variant(session.connection()));
  const std::u16string user = utf8ToUtf16(crmdb::kAdminUserId);
  labels.put(u"UserID", Variant(user));
  if (const auto row = firstRow(*db, u"SELECT USERNAME FROM USERINFO WHERE USERID = ?", user))
    labels.put(u"UserName", Variant((*row)[0]));
  putCurrentContactAndGroup(labels, *db, o.contact, o.group);

  bool printed = false;  // the window handed a print request to the host
  ComPtr<EventSink> sink =
      makeObject<EventSink>(guiw::DIID_IAddressLabelsEvents, [&](const DispatchEvent& event) {
        try {
          if (event.id == guiw::kOnPrint) {
            printLabels(event);
            printed = true;
          } else if (event.id == guiw::kOnRequestGroupInfoEx) {
            answerGroupRequest(*db, event);
          }
          return S_OK;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "qdxhost gui labels: answering event %d: %s\n",
                       static_cast<int>(event.id), e.what());
          return E_FAIL;
        }
      });
  const EventConnection events(labels.dispatch(), guiw::DIID_IAddressLabelsEvents,
                               static_cast<IDispatch*>(sink.get()));

  const QString layout = QString::fromStdString(o.layout);
  const WhenWindowShown pick(
      QStringLiteral("TFormAddressLabels"), layout.isEmpty()
                                                ? std::function<void(QWidget&)>()
                                                : [&layout](QWidget& w) { pickLayout(w, layout); });
  // Printing closes the window, which ends the showing with Cancel as well: the
  // request handed over is what says it was printed.
  const int result = labels.call(u"ShowModal").toInt32();
  std::printf("closed: %s\n", printed                 ? "print request handed to the host"
                              : result == guiw::resOk ? "OK"
                                                      : "Cancel");
  return printed || result == guiw::resOk ? 0 : kExitCanceled;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(labels, "labels", "[--group NAME] [--contact ID] [--layout NAME]",
                "the address-labels window; Print hands the request to the host, which "
                "prints it as text (the CRM client's report engine prints labels)",
                qdx::host::kOptions, qdx::host::addressLabels)
