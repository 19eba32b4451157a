#include "ui/frontend/scripting/mru_data.h"

#include <algorithm>

#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/xml_escape.h"
#include "platform/registry/registry.h"
#include "platform/win/printers.h"
#include "shared/iso_dates.h"
#include "shared/mapi_loader.h"
#include "shared/wide_string_util.h"
#include "shared/word_install.h"
#include "ui/framework/fax_providers.h"
#include "ui/framework/time_zones.h"

namespace qdx {

namespace {

constexpr char16_t kCRLF[] = u"\r\n";
constexpr char16_t kDefaultMainTable[] = u"CONTACT";
constexpr char16_t kKeyRoot[] = u"Software\\Quendrel\\MailMerge\\";
constexpr char16_t kAction[] = u"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.";

// What differs between the three lists, indexed by TMRUMenu.
struct TListFacts {
  const char16_t* KeyName;
  LONG FirstID;  // ten ids from here
  LONG SubMenuID;
  LONG MoreID;
  const char16_t* Caption;
  const char16_t* UsingAction;  // "%s" is the plugin id, in single quotes
  const char16_t* MoreAction;
  const char16_t* DefaultMoreAction;
};
constexpr TListFacts kLists[] = {
    {u"Email", 400, 500, 93, u"E-mail Using Template...", u"waWriteEmailUsing, '%s')",
     u"waWriteEmailUsingMore, null)", u"WriteEmailUsingMoreTemplatesEx()"},
    {u"Fax", 420, 502, 104, u"Fax Using Template...", u"waWriteFaxUsing, '%s')",
     u"waWriteFaxUsingMore, null)", u"WriteFaxUsingMoreTemplatesEx()"},
    {u"Letter", 410, 501, 95, u"Letter Using Template...", u"waWriteLetterUsing, '%s')",
     u"waWriteLetterUsingMore, null)", u"WriteLetterUsingMoreTemplatesEx()"},
};
constexpr LONG kIDsPerList = 10;
// The submenus in the order the menu shows them.
constexpr TMRUMenu kMenuOrder[] = {mmEmail, mmLetter, mmFax};

// Two double quotes inside a quoted field stand for one; no closing quote takes the rest.
WideString extractQuoted(WideStringView text, std::size_t& pos) {
  WideString field;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == u'"') {
      if (pos + 1 < text.size() && text[pos + 1] == u'"') {
        field += u'"';
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    field += text[pos++];
  }
  return field;
}

bool isBlank(WCHAR c) {
  return c >= 1 && c <= u' ';
}

WideString quotedField(WideStringView text) {
  WideString out = u"\"";
  for (WCHAR c : text) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

// The plugin id inside a single-quoted script string: nothing in it can end the
// string, the OnClick script or a page's script element.
WideString scriptStringEscaped(WideStringView text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  WideString out;
  for (WCHAR c : text) {
    if (c == u'\\' || c == u'\'' || c == u'"' || c == u'/') {
      out += u'\\';
      out += c;
    } else if (c < 0x20 || c == 0x2028 || c == 0x2029) {
      out += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// One element on a line of its own: name and attributes in the given order, values
// written as given.
struct TMenuWriter {
  WideString Text;

  void open(int indent, WideStringView name,
            std::initializer_list<std::pair<WideStringView, WideString>> attributes,
            bool children) {
    Text.append(static_cast<std::size_t>(indent), u' ');
    Text += u'<';
    Text += name;
    for (const auto& [attribute, value] : attributes) {
      Text += u' ';
      Text += attribute;
      Text += u"=\"";
      Text += value;
      Text += u'"';
    }
    Text += children ? u">" : u" />";
    Text += kCRLF;
  }
  void close(int indent, WideStringView name) {
    Text.append(static_cast<std::size_t>(indent), u' ');
    Text += u"</";
    Text += name;
    Text += u'>';
    Text += kCRLF;
  }
};

WideString number(LONG value) {
  return ansiToWide(std::to_string(value));
}

// The items around the submenus, the same in the real and the default menu.
struct TMenuTexts {
  WideString EmailEnabled, SubMenuEnabled[3], MailMergeEnabled, LabelsEnabled, TemplatesEnabled;
  WideString EmailAction, MailMergeAction, LabelsAction, TemplatesAction;
};

// The whole menu; submenu(menu, writer) writes each submenu's children.
template <class SubMenu>
WideString writeMenu(const TMenuTexts& t, const LONG counts[3], SubMenu&& submenu) {
  TMenuWriter w;
  w.open(0, u"Menu", {{u"Caption", u"Write"}}, true);
  w.open(2, u"MenuItems", {{u"Count", u"9"}}, true);
  w.open(4, u"MenuItem",
         {{u"Type", u"Action"},
          {u"Caption", u"E-mail..."},
          {u"MenuID", u"98"},
          {u"OnClick", t.EmailAction},
          {u"Enabled", t.EmailEnabled}},
         false);
  for (TMRUMenu menu : kMenuOrder) {
    const TListFacts& list = kLists[menu];
    w.open(4, u"MenuItem",
           {{u"Type", u"SubMenu"},
            {u"Caption", list.Caption},
            {u"MenuID", number(list.SubMenuID)},
            {u"Count", number(counts[menu])},
            {u"Enabled", t.SubMenuEnabled[menu]},
            {u"Expanded", u"False"}},
           true);
    submenu(menu, w);
    w.close(4, u"MenuItem");
  }
  w.open(4, u"MenuItem", {{u"Type", u"Separator"}}, false);
  w.open(4, u"MenuItem",
         {{u"Type", u"Action"},
          {u"Caption", u"Mail Merge..."},
          {u"MenuID", u"101"},
          {u"OnClick", t.MailMergeAction},
          {u"Enabled", t.MailMergeEnabled}},
         false);
  w.open(4, u"MenuItem",
         {{u"Type", u"Action"},
          {u"Caption", u"Address Labels..."},
          {u"MenuID", u"109"},
          {u"OnClick", t.LabelsAction},
          {u"Enabled", t.LabelsEnabled}},
         false);
  w.open(4, u"MenuItem", {{u"Type", u"Separator"}}, false);
  w.open(4, u"MenuItem",
         {{u"Type", u"Action"},
          {u"Caption", u"Templates..."},
          {u"MenuID", u"103"},
          {u"OnClick", t.TemplatesAction},
          {u"Enabled", t.TemplatesEnabled}},
         false);
  w.close(2, u"MenuItems");
  w.close(0, u"Menu");
  return w.Text;
}

void writeMoreTemplates(TMenuWriter& w, const TListFacts& list, const WideString& action,
                        const WideString& enabled) {
  w.open(6, u"SubMenuItem",
         {{u"Type", u"Action"},
          {u"Caption", u"More Templates..."},
          {u"MenuID", number(list.MoreID)},
          {u"OnClick", action},
          {u"Enabled", enabled}},
         false);
}

WideString action(WideStringView call) {
  return WideString(kAction) + WideString(call);
}

}  // namespace

// ---- TMRUItems -------------------------------------------------------------------------

TMRUItem& TMRUItems::AddItem(WideStringView caption, WideStringView pluginID, LONG index,
                             bool forceNew, DATE whenAdded, WideStringView mainTable) {
  if (!ItemsLoaded) throw EMRUItemsError(mru_msg::kNotLoaded);
  TMRUItem* item = forceNew ? nullptr : FindByPluginID(pluginID);
  if (!item) item = &m_items.emplace_back();
  item->Caption = WideString(caption);
  item->PluginID = WideString(pluginID);
  item->WhenAdded = whenAdded;
  item->MainTable = WideString(mainTable);
  item->Index = index == -1 ? Index++ : index;
  return *item;
}

TMRUItem* TMRUItems::FindByPluginID(WideStringView pluginID) {
  for (TMRUItem& item : m_items)
    if (WideCompareText(item.PluginID, pluginID) == 0) return &item;
  return nullptr;
}

bool TMRUItems::RemoveByPluginID(WideStringView pluginID) {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (WideCompareText(it->PluginID, pluginID) == 0) {
      m_items.erase(it);
      return true;
    }
  }
  return false;
}

void TMRUItems::SortItems(TMRUSortOrder order) {
  std::vector<TMRUItem> work = m_items;
  if (order == TMRUSortOrder::ByCaption) {
    std::stable_sort(work.begin(), work.end(), [](const TMRUItem& a, const TMRUItem& b) {
      const int byCaption = WideCompareText(a.Caption, b.Caption);
      return byCaption != 0 ? byCaption < 0 : a.Index < b.Index;
    });
  } else {
    std::stable_sort(work.begin(), work.end(), [](const TMRUItem& a, const TMRUItem& b) {
      return a.WhenAdded != b.WhenAdded ? a.WhenAdded > b.WhenAdded : a.Index > b.Index;
    });
  }
  m_items.clear();
  for (const TMRUItem& item : work)
    AddItem(item.Caption, item.PluginID, item.Index, false, item.WhenAdded, item.MainTable);
}

void TMRUItems::Truncate(std::size_t count) {
  if (m_items.size() > count) m_items.resize(count);
}

// ---- TWriteMenuProbes ------------------------------------------------------------------

TWriteMenuProbes TWriteMenuProbes::Probe() {
  TWriteMenuProbes probes;
  probes.Outlook = GetOutlookMajorVersion() >= 9 && IsOutlookInstalled();
  probes.Word = GetWordMajorVersion() >= 14 && IsWordInstalled();
  probes.Fax = FaxProviderInstalled() && FaxProviderConfigured();
  probes.Printers = !installedPrinters().empty();
  return probes;
}

// ---- TMailMergeMRUData -----------------------------------------------------------------

void TMailMergeMRUData::SetMaxMenuItems(int value) {
  if (value < 0 || value > 10) throw EMailMergeMRUDataError(mru_msg::kMaxOutOfRange);
  m_maxMenuItems = value;
  LoadMRUItems();
}

void TMailMergeMRUData::SetSiteCode(WideStringView value) {
  m_siteCode = WideString(value);
  m_siteCodeSet = true;
}

void TMailMergeMRUData::CheckUserAndSite() const {
  if (UserID.empty()) throw EMailMergeMRUDataError(mru_msg::kNoUserID);
  if (!m_siteCodeSet) throw EMailMergeMRUDataError(mru_msg::kNoSiteCode);
  // Either goes into a key path, where a backslash would reach another key.
  if (UserID.find(u'\\') != WideString::npos || m_siteCode.find(u'\\') != WideString::npos)
    throw EMailMergeMRUDataError(mru_msg::kBadKeyPart);
}

bool TMailMergeMRUData::LoadedForCurrentUser() const {
  // Key names ignore case, so the keys of "admin" are those of "ADMIN".
  return m_loaded && WideCompareText(m_loadedSiteCode, m_siteCode) == 0 &&
         WideCompareText(m_loadedUserID, UserID) == 0;
}

void TMailMergeMRUData::CheckLoaded() const {
  if (!m_loaded) throw EMailMergeMRUDataError(mru_msg::kNotLoaded);
}

WideString TMailMergeMRUData::RegistryKey(TMRUMenu menu) const {
  CheckUserAndSite();
  WideString key = kKeyRoot;
  if (!m_siteCode.empty()) key += m_siteCode + u"\\";
  return key + u"Users\\" + UserID + u"\\WriteMenu\\" + kLists[menu].KeyName;
}

void TMailMergeMRUData::loadList(TMRUMenu menu) {
  TMRUItems& list = m_lists[menu];
  list.Clear();
  list.ItemsLoaded = true;
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, RegistryKey(menu), KEY_READ) != ERROR_SUCCESS) return;
  LONG highest = 0;
  for (const WideString& name : key.valueNames()) {
    const std::vector<WideString> fields =
        mru_detail::SplitCommaText(key.readString(name).value_or(u""));
    if (fields.size() < 4 || fields.size() > 5) throw EMailMergeMRUDataError(mru_msg::kBadCount);
    DATE whenAdded = 0;
    int index = 0;
    const bool dateRead = mru_detail::ReadWhenAdded(fields[2], whenAdded);
    const bool indexRead = TryStrToInt(wideToAnsi(fields[3]), index);
    if (dateRead && indexRead) {
      list.AddItem(fields[0], fields[1], index, false, whenAdded,
                   fields.size() == 5 ? fields[4] : WideString(kDefaultMainTable));
    } else {
      list.RemoveByPluginID(fields[1]);
      if (!indexRead) StrToInt(wideToAnsi(fields[3]));  // raises the conversion error
    }
    if (index > highest) {
      highest = index;
      list.Index = index + 1;
    }
  }
}

void TMailMergeMRUData::LoadMRUItems() {
  CheckUserAndSite();
  for (TMRUMenu menu : {mmEmail, mmFax, mmLetter}) loadList(menu);
  m_loaded = true;
  m_loadedSiteCode = m_siteCode;
  m_loadedUserID = UserID;
  TrimToMax();
}

void TMailMergeMRUData::saveList(TMRUMenu menu) {
  const WideString path = RegistryKey(menu);
  {
    RegKey existing;
    if (existing.open(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS) == ERROR_SUCCESS)
      for (const WideString& name : existing.valueNames()) existing.deleteValue(name);
  }
  TMRUItems& list = m_lists[menu];
  if (list.Count() == 0) return;
  list.SortItems(TMRUSortOrder::ByWhenAdded);
  list.Truncate(static_cast<std::size_t>(m_maxMenuItems));
  if (SortByCaption) list.SortItems(TMRUSortOrder::ByCaption);
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, path);
  for (std::size_t i = 0; i < list.Count(); ++i)
    key.writeString(ansiToWide(std::to_string(i)), mru_detail::FormatMRUValue(list.GetItem(i)));
}

void TMailMergeMRUData::SaveMRUItems() {
  CheckUserAndSite();
  for (TMRUMenu menu : {mmEmail, mmFax, mmLetter}) saveList(menu);
}

void TMailMergeMRUData::TrimToMax() {
  if (!m_loaded) return;
  for (TMRUItems& list : m_lists) {
    if (list.Count() == 0) continue;
    list.SortItems(TMRUSortOrder::ByWhenAdded);
    list.Truncate(static_cast<std::size_t>(m_maxMenuItems));
  }
  SaveMRUItems();
}

const TMRUItem* TMailMergeMRUData::itemByID(LONG menuID, TMRUMenu menu, const char* outOfRange) {
  CheckLoaded();
  const LONG first = kLists[menu].FirstID;
  if (menuID < first || menuID >= first + kIDsPerList) throw EMailMergeMRUDataError(outOfRange);
  const auto position = static_cast<std::size_t>(menuID - first);
  return position < m_lists[menu].Count() ? &m_lists[menu].GetItem(position) : nullptr;
}

WideString TMailMergeMRUData::GetQDXCaption(LONG menuID, TMRUMenu menu) {
  const TMRUItem* item = itemByID(menuID, menu, mru_msg::kCaptionIDOutOfRange);
  return item ? item->Caption : WideString();
}

WideString TMailMergeMRUData::GetQDXPluginID(LONG menuID, TMRUMenu menu) {
  const TMRUItem* item = itemByID(menuID, menu, mru_msg::kPluginIDOutOfRange);
  return item ? item->PluginID : WideString();
}

WideString TMailMergeMRUData::GetMainTableByID(LONG menuID, TMRUMenu menu) {
  const TMRUItem* item = itemByID(menuID, menu, mru_msg::kMainTableIDOutOfRange);
  return item ? item->MainTable : WideString();
}

int TMailMergeMRUData::CountForMainTable(TMRUMenu menu, WideStringView mainTable) {
  const TMRUItems& list = m_lists[menu];
  if (WideTrim(mainTable).empty()) return static_cast<int>(list.Count());
  int count = 0;
  for (std::size_t i = 0; i < list.Count(); ++i)
    if (WideCompareText(list.GetItem(i).MainTable, mainTable) == 0) ++count;
  return count;
}

WideString TMailMergeMRUData::BuildWriteMenuXml(const TWriteMenuProbes& probes) {
  CheckUserAndSite();
  CheckLoaded();
  auto flag = [](bool value) { return WideString(value ? u"true" : u"false"); };
  TMenuTexts t;
  t.EmailEnabled = flag(probes.Outlook);
  t.SubMenuEnabled[mmEmail] = flag(probes.Outlook && probes.Word);
  t.SubMenuEnabled[mmLetter] = flag(probes.Word);
  t.SubMenuEnabled[mmFax] = flag(probes.Fax && probes.Word);
  t.MailMergeEnabled = flag(probes.Word);
  t.LabelsEnabled = flag(probes.Printers);
  t.TemplatesEnabled = flag(probes.Word);
  t.EmailAction = action(u"waWriteEmail, null)");
  t.MailMergeAction = action(u"waWriteMailMerge, null)");
  t.LabelsAction = action(u"waWriteAddressLabels, null)");
  t.TemplatesAction = action(u"waWriteTemplates, null)");
  LONG counts[3] = {};
  for (TMRUMenu menu : {mmEmail, mmFax, mmLetter}) {
    const int n = CountForMainTable(menu, RestrictToMainTable);
    counts[menu] = n > 0 ? n + 2 : 1;
  }
  return writeMenu(t, counts, [&](TMRUMenu menu, TMenuWriter& w) {
    const TListFacts& facts = kLists[menu];
    const TMRUItems& list = m_lists[menu];
    const WideString& enabled = t.SubMenuEnabled[menu];
    for (std::size_t i = 0; i < list.Count(); ++i) {
      const TMRUItem& item = list.GetItem(i);
      if (!RestrictToMainTable.empty() && WideCompareText(RestrictToMainTable, item.MainTable) != 0)
        continue;
      const WideString onClick =
          action(WideFormat(facts.UsingAction, {scriptStringEscaped(item.PluginID)}));
      w.open(6, u"SubMenuItem",
             {{u"Type", u"Action"},
              {u"Caption", XmlEscape(item.Caption)},
              {u"PluginID", XmlEscape(item.PluginID)},
              {u"MenuID", number(facts.FirstID + static_cast<LONG>(i))},
              // The call's own quotes stay as they are; the attribute is double-quoted.
              {u"OnClick", xmlEscaped(onClick)},
              {u"Enabled", enabled}},
             false);
    }
    if (CountForMainTable(menu, RestrictToMainTable) > 0)
      w.open(6, u"SubMenuItem", {{u"Type", u"Separator"}}, false);
    writeMoreTemplates(w, facts, action(facts.MoreAction), enabled);
  });
}

TMailMergeMRUData& MailMergeMRUData() {
  static TMailMergeMRUData store;
  return store;
}

WideString XmlEscape(WideStringView text) {
  WideString out;
  for (WCHAR c : text) {
    if (c == u'\'')
      out += u"&apos;";
    else
      appendXmlEscaped(out, WideStringView(&c, 1));
  }
  return out;
}

WideString DefaultWriteMenuXml() {
  TMenuTexts t;
  t.EmailEnabled = t.MailMergeEnabled = t.LabelsEnabled = t.TemplatesEnabled = u"True";
  for (WideString& enabled : t.SubMenuEnabled) enabled = u"True";
  t.EmailAction = u"WriteEmailEx()";
  t.MailMergeAction = u"WriteMailMergeEx()";
  t.LabelsAction = u"WriteAddressLabelsEx()";
  t.TemplatesAction = u"WriteTemplatesEx()";
  const LONG counts[3] = {1, 1, 1};
  return writeMenu(t, counts, [](TMRUMenu menu, TMenuWriter& w) {
    writeMoreTemplates(w, kLists[menu], kLists[menu].DefaultMoreAction, u"True");
  });
}

// ---- the registry values -------------------------------------------------------------

namespace mru_detail {

std::vector<WideString> SplitCommaText(WideStringView text) {
  std::vector<WideString> fields;
  std::size_t pos = 0;
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  while (pos < text.size()) {
    if (text[pos] == u'"') {
      fields.push_back(extractQuoted(text, pos));
    } else {
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] > u' ' && text[pos] != u',') ++pos;
      fields.emplace_back(text.substr(start, pos - start));
    }
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == u',') {
      if (pos + 1 == text.size()) fields.emplace_back();
      do {
        ++pos;
      } while (pos < text.size() && isBlank(text[pos]));
    }
  }
  return fields;
}

WideString FormatMRUValue(const TMRUItem& item) {
  return quotedField(item.Caption) + u"," + quotedField(item.PluginID) + u"," +
         quotedField(ansiToWide(DateTimeToISO(item.WhenAdded))) + u"," +
         quotedField(number(item.Index)) + u"," + quotedField(item.MainTable);
}

bool ReadWhenAdded(WideStringView text, DATE& value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (TryParseISODate(text, year, month, day, hour, minute, second)) {
    try {
      value = ISOToDate(text);
      return true;
    } catch (const EISOConvertError&) {
      return false;  // the caller drops the entry
    }
  }
  // Values written before the fixed form, in the user's date and time format.
  return strToDateTime(text, &value);
}

DATE StoredWhenAdded(DATE value) {
  DATE stored = value;
  ReadWhenAdded(ansiToWide(DateTimeToISO(value)), stored);
  return stored;
}

}  // namespace mru_detail

}  // namespace qdx
