// The template properties dialog and the user chooser on the sample users.
#include <QApplication>
#include <filesystem>
#include <functional>

#include "ui/templates/manager/plugin_properties.h"
#include "ui/templates/manager/select_user.h"

namespace {

qdx::TLeaders sampleLeaders() {
  qdx::TLeaders leaders;
  leaders.Add() = {u"ADMIN", u"Admin Administrator", u"Administrator"};
  leaders.Add() = {u"UQDX10000001", u"Lee Hughes", u"Account Manager"};
  leaders.Add() = {u"UQDX10000002", u"Pat Moreno", u"Sales Representative"};
  leaders.Add() = {u"UQDX10000003", u"Sam Okafor", u"Sales Manager"};
  return leaders;
}

}  // namespace

bool shootPluginProperties(const std::filesystem::path&,
                           const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  bool ok = true;
  {
    TFormPluginProperties properties;
    properties.EditMode = true;
    for (const char16_t* family : {u"Account", u"Contact", u"Opportunity"})
      properties.AddFamily(family, family);
    for (const char16_t* line : {u"ACCOUNT=Account", u"CONTACT=Contact", u"LEAD=Lead"})
      properties.AddMainTable(line);
    properties.SetLeaders(sampleLeaders());
    TTemplatePlugInData& data = properties.PlugInData();
    data.Name = u"Contact E-mail";
    data.Family = u"Contact";
    data.UserID = u"UQDX10000001";
    data.OutputType = 0;
    properties.show();
    QApplication::processEvents();
    ok &= shoot(properties, QStringLiteral("TFormPluginProperties"));
  }
  {
    TFormSelectUser chooser;
    chooser.LoadLeaders(sampleLeaders());
    chooser.SetSelectedUserID(u"UQDX10000002");
    chooser.show();
    QApplication::processEvents();
    ok &= shoot(chooser, QStringLiteral("TFormSelectUser"));
  }

  return ok;
}
