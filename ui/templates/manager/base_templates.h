// The base templates of new templates: the fixed table of the twelve CRM user options
// that name the default fax, letter and memo (e-mail) templates for contacts and
// leads, the collection the template manager fills once per window from the options'
// defaults (USEROPTIONDEF) and the user's own values (USEROPTIONS), and the choice of
// the base of a new template. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/storage/template_items.h"

namespace qdx {

namespace ado {
class Recordset;
}

enum TTemplateMainTable { tmtContact = 0, tmtLead = 1 };

// One option of the fixed table.
struct TBaseTemplateInfo {
  int SystemId;
  bool HoldsId;  // the value is a PLUGINID rather than a template name
  TTemplateMainTable MainTable;
  const char16_t* OptionName;
  cOutputType OutputType;
};

extern const TBaseTemplateInfo kBaseTemplateInfos[12];

namespace base_templates_msg {
inline constexpr char kNotDefined[] =
    "The base template has not been defined in your user options.";
}

class TBaseTemplate {
 public:
  TTemplateMainTable MainTable = tmtContact;
  WideString Name;  // the template name a name option holds
  cOutputType OutputType = cEMail;
  std::string PluginId;   // the PLUGINID an id option holds
  bool System = false;    // a default rather than the user's own option
  int SystemId = -1;      // -1 for user entries
  WideString UserOption;  // the option's name as read

  void Assign(const TBaseTemplate& source) { *this = source; }
  // "<BaseTemplate>", one "<Property>value</Property>" line per property in the order
  // above (enumerations by name, Booleans as True or False), "</BaseTemplate>".
  WideString GetXML() const;
  void DebugOutput() const;
};

class TBaseTemplates {
 public:
  // The table row of the option (ignoring case); null for an unknown or empty name.
  static const TBaseTemplateInfo* LookupOption(WideStringView optionName);

  // Rows (NAME, DEFVALUE) of an open result into system entries.
  void LoadDefaults(ado::Recordset& query);
  // Rows (NAME, OPTIONVALUE) of an open result into user entries.
  void LoadUserOptions(ado::Recordset& query);
  bool Loaded() const { return m_defaultsLoaded && m_userOptionsLoaded; }

  TBaseTemplate* FindBySystemId(int systemId);
  TBaseTemplate* Find(cOutputType outputType, TTemplateMainTable mainTable, bool system);
  TBaseTemplate* FindUserBase(cOutputType outputType, TTemplateMainTable mainTable) {
    return Find(outputType, mainTable, false);
  }
  // The user's entry, else the default.
  TBaseTemplate* FindBase(cOutputType outputType, TTemplateMainTable mainTable);

  TBaseTemplate& Add() { return *m_items.emplace_back(std::make_unique<TBaseTemplate>()); }
  int Count() const { return static_cast<int>(m_items.size()); }
  const TBaseTemplate& GetItem(int index) const { return *m_items.at(index); }

 private:
  void load(ado::Recordset& query, const char16_t* valueColumn, bool system);

  std::vector<std::unique_ptr<TBaseTemplate>> m_items;
  bool m_defaultsLoaded = false;
  bool m_userOptionsLoaded = false;
};

// The base of a new template of the output type and main table (DataCode "LEAD" for
// leads), reading the options on the manager the first time. Null when the New
// command stops: the connection was lost (checkConnection answered false), or no base
// is defined (after the error box).
const TBaseTemplate* ChooseBaseTemplate(TBaseTemplates& bases, TMMDataMgr& manager,
                                        WideStringView userID,
                                        const std::function<bool(TMMDataMgr&)>& checkConnection,
                                        int outputType, WideStringView dataCode);

// The user's Word templates folder: the shell folder "AppData" of the current user
// followed by "Microsoft/Templates/"; empty when it is not registered.
WideString GetUserWordTemplatesFolder();

}  // namespace qdx
