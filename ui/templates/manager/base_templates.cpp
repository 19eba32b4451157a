#include "ui/templates/manager/base_templates.h"

#include "platform/ado/recordset.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {

const TBaseTemplateInfo kBaseTemplateInfos[12] = {
    {100, false, tmtContact, u"DefaultFaxTemplate", cFAX},
    {100, true, tmtContact, u"DefaultFaxTemplateID", cFAX},
    {200, false, tmtContact, u"DefaultLetterTemplate", cLetter},
    {200, true, tmtContact, u"DefaultLetterTemplateID", cLetter},
    {300, false, tmtContact, u"DefaultMemoTemplate", cEMail},
    {300, true, tmtContact, u"DefaultMemoTemplateID", cEMail},
    {400, false, tmtLead, u"DefaultLeadFaxTemplate", cFAX},
    {400, true, tmtLead, u"DefaultLeadFaxTemplateID", cFAX},
    {500, false, tmtLead, u"DefaultLeadLetterTemplate", cLetter},
    {500, true, tmtLead, u"DefaultLeadLetterTemplateID", cLetter},
    {600, false, tmtLead, u"DefaultLeadMemoTemplate", cEMail},
    {600, true, tmtLead, u"DefaultLeadMemoTemplateID", cEMail},
};

namespace {

constexpr char16_t kOptionNames[] =
    u"('DEFAULTFAXTEMPLATE', 'DEFAULTFAXTEMPLATEID', 'DEFAULTLEADFAXTEMPLATE', "
    u"'DEFAULTLEADFAXTEMPLATEID', 'DEFAULTLEADLETTERTEMPLATE', 'DEFAULTLEADLETTERTEMPLATEID', "
    u"'DEFAULTLEADMEMOTEMPLATE', 'DEFAULTLEADMEMOTEMPLATEID', 'DEFAULTLETTERTEMPLATE', "
    u"'DEFAULTLETTERTEMPLATEID', 'DEFAULTMEMOTEMPLATE', 'DEFAULTMEMOTEMPLATEID')";

const char16_t* mainTableName(TTemplateMainTable table) {
  return table == tmtLead ? u"tmtLead" : u"tmtContact";
}

const char16_t* outputTypeName(cOutputType type) {
  switch (type) {
    case cFAX:
      return u"cFAX";
    case cLetter:
      return u"cLetter";
    default:
      return u"cEMail";
  }
}

WideString textOf(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
}

// Runs the statement; the open result, or null when the connection is lost.
ado::Recordset* query(TMMDataMgr& manager, const std::function<bool(TMMDataMgr&)>& checkConnection,
                      const WideString& sql, const std::vector<WideString>& values = {}) {
  manager.DoQuery(sql, values);
  if (checkConnection ? !checkConnection(manager) : manager.bConnectionLost()) return nullptr;
  const auto& rs = manager.ADOQuery().Recordset();
  return rs && rs->State() == ado::adStateOpen ? rs.get() : nullptr;
}

}  // namespace

WideString TBaseTemplate::GetXML() const {
  const auto line = [](const char16_t* name, const WideString& value) {
    return WideFormat(u"<%s>%s</%s>", {WideString(name), value, WideString(name)});
  };
  const WideString lines[] = {
      u"<BaseTemplate>",
      line(u"MainTable", mainTableName(MainTable)),
      line(u"Name", Name),
      line(u"OutputType", outputTypeName(OutputType)),
      line(u"PluginId", AnsiToWide(PluginId)),
      line(u"System", System ? u"True" : u"False"),
      line(u"SystemId", utf8ToUtf16(std::to_string(SystemId))),
      line(u"UserOption", UserOption),
      u"</BaseTemplate>",
  };
  WideString xml;
  for (const WideString& l : lines) xml += l + u"\r\n";
  return WideTrim(xml);
}

void TBaseTemplate::DebugOutput() const {
  OutputDebugStringW(GetXML().c_str());
}

const TBaseTemplateInfo* TBaseTemplates::LookupOption(WideStringView optionName) {
  if (optionName.empty()) return nullptr;
  for (const TBaseTemplateInfo& info : kBaseTemplateInfos)
    if (WideCompareText(info.OptionName, optionName) == 0) return &info;
  return nullptr;
}

void TBaseTemplates::load(ado::Recordset& rs, const char16_t* valueColumn, bool system) {
  if (!(rs.atBOF() && rs.atEOF())) rs.MoveFirst();
  for (; !rs.atEOF(); rs.MoveNext()) {
    const WideString name = textOf(rs.field(u"NAME").Value());
    const TBaseTemplateInfo* info = LookupOption(name);
    if (!info) continue;
    TBaseTemplate* entry =
        system ? FindBySystemId(info->SystemId) : Find(info->OutputType, info->MainTable, false);
    if (!entry) {
      entry = &Add();
      entry->MainTable = info->MainTable;
      entry->OutputType = info->OutputType;
      entry->System = system;
      entry->SystemId = system ? info->SystemId : -1;
      entry->UserOption = name;
    }
    const WideString value = textOf(rs.field(valueColumn).Value());
    if (info->HoldsId)
      entry->PluginId = WideToAnsi(value);
    else
      entry->Name = value;
  }
}

void TBaseTemplates::LoadDefaults(ado::Recordset& query) {
  load(query, u"DEFVALUE", true);
  m_defaultsLoaded = true;
}

void TBaseTemplates::LoadUserOptions(ado::Recordset& query) {
  load(query, u"OPTIONVALUE", false);
  m_userOptionsLoaded = true;
}

TBaseTemplate* TBaseTemplates::FindBySystemId(int systemId) {
  for (auto& item : m_items)
    if (item->SystemId == systemId) return item.get();
  return nullptr;
}

TBaseTemplate* TBaseTemplates::Find(cOutputType outputType, TTemplateMainTable mainTable,
                                    bool system) {
  for (auto& item : m_items)
    if (item->System == system && item->OutputType == outputType && item->MainTable == mainTable)
      return item.get();
  return nullptr;
}

TBaseTemplate* TBaseTemplates::FindBase(cOutputType outputType, TTemplateMainTable mainTable) {
  if (TBaseTemplate* user = FindUserBase(outputType, mainTable)) return user;
  return Find(outputType, mainTable, true);
}

const TBaseTemplate* ChooseBaseTemplate(TBaseTemplates& bases, TMMDataMgr& manager,
                                        WideStringView userID,
                                        const std::function<bool(TMMDataMgr&)>& checkConnection,
                                        int outputType, WideStringView dataCode) {
  if (!bases.Loaded()) {
    ado::Recordset* rs =
        query(manager, checkConnection,
              WideString(u"SELECT NAME, DEFVALUE FROM USEROPTIONDEF WHERE (UPPER(NAME) IN ") +
                  kOptionNames + u") AND (UPPER(CATEGORY) = 'GENERAL') ORDER BY NAME");
    if (!rs) return nullptr;
    bases.LoadDefaults(*rs);
    rs = query(manager, checkConnection,
               WideString(u"SELECT NAME, OPTIONVALUE FROM USEROPTIONS WHERE (UPPER(CATEGORY) = "
                          u"'GENERAL') AND (UPPER(NAME) IN ") +
                   kOptionNames + u") AND (USERID = ?) ORDER BY NAME",
               {WideString(userID)});
    if (!rs) return nullptr;
    bases.LoadUserOptions(*rs);
  }
  const TTemplateMainTable mainTable =
      WideCompareText(dataCode, u"LEAD") == 0 ? tmtLead : tmtContact;
  const TBaseTemplate* base = bases.FindBase(static_cast<cOutputType>(outputType), mainTable);
  if (!base) {
    WideMessageDlg(TranslateToWide(base_templates_msg::kNotDefined), mtError, {mbOK});
    return nullptr;
  }
  base->DebugOutput();
  return base;
}

WideString GetUserWordTemplatesFolder() {
  RegKey key;
  if (key.open(HKEY_CURRENT_USER,
               u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders") !=
      ERROR_SUCCESS)
    return {};
  const std::optional<std::u16string> appData = key.readString(u"AppData");
  if (!appData || appData->empty()) return {};
  return WideIncludeTrailingPathDelimiter(*appData) + u"Microsoft/Templates/";
}

}  // namespace qdx
