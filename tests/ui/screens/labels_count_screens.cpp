// The count dialog as the address-labels window opens it for the current group
// "Texas Contacts", a host sink answering the group requests from the sample groups.
#include <QCoreApplication>
#include <QPushButton>
#include <QString>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_groups.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/com/event_sink.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/params_util.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/address_labels.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/forms_util.h"

bool shootLabelsCount(const std::filesystem::path& scratch,
                      const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  // The request's bag is the engine's class.
  if (FAILED(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"))) return false;
  const std::filesystem::path db = scratch / "crm.db";
  auto connection = ado::Connection::create();
  connection->Open(crmdb::connectionStringFor(db));
  const std::u16string texas =
      connection->Execute(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'Texas Contacts'")
          ->field(0L)
          .Value()
          .toString();
  auto sink = makeObject<EventSink>(guiw::DIID_IAddressLabelsEvents, [&](const DispatchEvent& e) {
    if (e.id != guiw::kOnRequestGroupInfoEx) return DISP_E_MEMBERNOTFOUND;
    const Variant& bag = e.args[2];
    const auto parts = crmdb::readGroupQueryParts(*connection, e.args[0].toString());
    if (!parts) return S_OK;
    for (const auto& [name, value] : {std::pair{u"Family", Variant(parts->Family)},
                                      {u"FromSQL", Variant(parts->FromSQL)},
                                      {u"SelectSQL", Variant(parts->SelectSQL)},
                                      {u"WhereSQL", Variant(parts->WhereSQL)},
                                      {u"OrderBySQL", Variant(parts->OrderBySQL)},
                                      {u"Success", Variant(true)}})
      uParamsUtil::SetParamValue(bag, name, value, true);
    return S_OK;
  });

  TFormAddressLabels labels;
  labels.SetTransportType(ttNative);
  labels.SetConnectionString(crmdb::connectionStringFor(db));
  labels.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  labels.CurrentGroupID = texas;
  labels.SetCurrentGroupType(u"Contact");
  labels.SetCurrentGroupName(u"Texas Contacts");
  labels.DeliveryKind = 0;  // e-mail: the dialog counts the missing addresses too
  labels.EventSinkProvider = [&](std::u16string_view) { return ComPtr<IDispatch>(sink.get()); };
  labels.LoadUsersAndGroups();
  labels.move(30, 30);
  labels.show();
  QCoreApplication::processEvents();
  bool ok = false;
  PromptAnswer answer;
  answer.workForm = [&](QWidget& count) {
    count.move(labels.pos() + QPoint(60, 60));
    ok = shoot(count, QStringLiteral("TFormCount_Labels"));
    return static_cast<int>(mrCancel);
  };
  prompt_script::pushAnswer(answer);
  if (auto* button = labels.findChild<QPushButton*>(QStringLiteral("BTN_COUNT"))) button->click();
  prompt_script::clear();
  labels.hide();
  sink->clear();
  return ok;
}
