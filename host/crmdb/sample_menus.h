// The default insert-field menus of the sample database (USEROPTIONDEF rows named
// "QDXDBMenus" and the main table, category "MailMerge"): the menu files a user gets
// on first use of a main table.
#pragma once

#include <string>
#include <vector>

namespace qdx::crmdb {

struct SampleFieldMenu {
  std::string mainTable;
  std::string xml;  // the file's bytes
};

std::vector<SampleFieldMenu> sampleFieldMenus();

}  // namespace qdx::crmdb
