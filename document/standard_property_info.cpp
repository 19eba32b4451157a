#include "document/standard_property_info.h"

#include <algorithm>
#include <stdexcept>

#include "document/com_support.h"
#include "platform/base/code_page.h"
#include "platform/base/collation.h"

namespace qdx::doc {

TStandardPropertyInfo::TStandardPropertyInfo(std::span<const TStandardPropertyDef> defs,
                                             const GUID& formatId, int width)
    : m_defs(defs), m_formatId(formatId), m_width(width), m_values(defs.size()) {}

int TStandardPropertyInfo::IndexOf(std::string_view name) const {
  for (const auto& def : m_defs)
    if (::AnsiCompareText(name, def.name) == 0) return def.index;
  return -1;
}

const TStandardPropertyDef* TStandardPropertyInfo::DefByIndex(int index) const {
  for (const auto& def : m_defs)
    if (def.index == index) return &def;
  return nullptr;
}

const TStandardPropertyDef* TStandardPropertyInfo::DefByPid(DWORD pid) const {
  for (const auto& def : m_defs)
    if (def.pid == pid) return &def;
  return nullptr;
}

const TStandardPropertyInfo::Value& TStandardPropertyInfo::checked(
    int index, std::initializer_list<DWORD> types) const {
  const TStandardPropertyDef* def = DefByIndex(index);
  if (!def || std::find(types.begin(), types.end(), def->type) == types.end())
    throw std::invalid_argument("wrong property index or type: " + std::to_string(index));
  return m_values.at(index);
}

const std::u16string& TStandardPropertyInfo::GetText(int index) const {
  return checked(index, {VT_LPSTR}).text;
}
void TStandardPropertyInfo::SetText(int index, std::u16string value) {
  Value& v = const_cast<Value&>(checked(index, {VT_LPSTR}));
  v.text = std::move(value);
  v.wide = false;
  MarkAssigned(index);
}
std::int32_t TStandardPropertyInfo::GetInt(int index) const {
  return checked(index, {VT_I4, VT_I2, VT_BOOL}).number;
}
void TStandardPropertyInfo::SetInt(int index, std::int32_t value) {
  const_cast<Value&>(checked(index, {VT_I4, VT_I2, VT_BOOL})).number = value;
  MarkAssigned(index);
}
double TStandardPropertyInfo::GetDate(int index) const {
  return checked(index, {VT_FILETIME}).date;
}
void TStandardPropertyInfo::SetDate(int index, double value) {
  Value& stored = const_cast<Value&>(checked(index, {VT_FILETIME}));
  CheckDateInRange(value, DefByIndex(index)->name);
  stored.date = value;
  MarkAssigned(index);
}

void TStandardPropertyInfo::DeleteProperty(BYTE index) {
  if (index < m_width) m_deleted.set(index);
}

bool TStandardPropertyInfo::WasRead(int index) const {
  return index >= 0 && index < m_width && m_read[index];
}

bool TStandardPropertyInfo::IsAssigned(int index) const {
  return index >= 0 && index < m_width && m_assigned[index];
}

bool TStandardPropertyInfo::ShouldWrite(int index) const {
  return m_assigned[index] || (m_read[index] && !m_deleted[index]);
}

void TStandardPropertyInfo::Clear() {
  for (const auto& def : m_defs) {
    m_values[def.index] = Value{};
    if (def.pid == 1) m_values[def.index].number = 1252;  // the code page
  }
  m_read.reset();
  m_deleted.reset();
  m_assigned.reset();
  m_unknown.clear();
  m_otherSections.clear();
  m_readCodePage = 0;
}

bool TStandardPropertyInfo::LoadFromStream(IStream* stream) {
  if (!stream) return false;
  TPropertySet set(GUID_NULL, m_formatId);
  if (!set.ReadFromStream(stream)) return false;
  Clear();
  m_readCodePage = set.CodePage();
  m_otherSections = set.OtherSections();
  set.ForEach(0, [this](DWORD type, DWORD pid, DWORD, std::span<const BYTE> value) {
    AssignPropertyValue(type, pid, value);
  });
  return true;
}

void TStandardPropertyInfo::AssignPropertyValue(DWORD type, DWORD pid,
                                                std::span<const BYTE> value) {
  const TStandardPropertyDef* def = DefByPid(pid);
  if (!def) {
    m_unknown.push_back(TPropertyItem{type, pid, {value.begin(), value.end()}});
    return;
  }
  // Texts stored as VT_LPWSTR (as many word processors write them) are read too.
  const bool wideText = def->type == VT_LPSTR && type == VT_LPWSTR;
  if (type != def->type && !wideText) RaiseTypeError(type, *def);
  Value& v = m_values[def->index];
  switch (def->type) {
    case VT_LPSTR:
      v.text = wideText ? ValueAsWideString(value) : ValueAsText(value, m_readCodePage);
      v.wide = wideText;
      break;
    case VT_I2:
      v.number = ValueAsI2(value);
      break;
    case VT_I4:
      v.number = ValueAsI4(value);
      break;
    case VT_BOOL:
      v.number = ValueIsTrue(value) ? 1 : 0;
      break;
    case VT_FILETIME:
      v.date = ValueAsDateTime(value, 1);
      break;
  }
  MarkRead(def->index);
}

void TStandardPropertyInfo::WriteValue(TPropertySet& set, int index) const {
  const TStandardPropertyDef& def = *DefByIndex(index);
  const Value& v = m_values[index];
  switch (def.type) {
    case VT_LPSTR:
      if (v.wide)
        set.AddItem(TPropertyItem{VT_LPWSTR, def.pid, WideTextValue(v.text)});
      else
        set.AddItem(TPropertyItem{VT_LPSTR, def.pid, TextValue(v.text, m_writeCodePage)});
      break;
    case VT_I2:
      set.AddI2(static_cast<std::int16_t>(v.number), def.pid);
      break;
    case VT_I4:
      set.AddI4(v.number, def.pid);
      break;
    case VT_BOOL:
      set.AddBool(v.number != 0, def.pid);
      break;
    case VT_FILETIME:
      set.AddFileTime(DateTimeToFileTime(v.date), def.pid);
      break;
  }
}

void TStandardPropertyInfo::WriteIfDue(TPropertySet& set, int index) const {
  if (ShouldWrite(index)) WriteValue(set, index);
}

UINT TStandardPropertyInfo::ChooseCodePage() {
  const TStandardPropertyDef* codePageDef = DefByPid(1);
  Value& codePage = m_values[codePageDef->index];
  const UINT own = static_cast<WORD>(codePage.number);
  bool holds = true;
  for (const auto& def : m_defs) {
    const Value& v = m_values[def.index];
    if (def.type == VT_LPSTR && !v.wide && ShouldWrite(def.index))
      holds = holds && CodePageHolds(own, v.text);
  }
  for (const auto& item : m_unknown)
    if (item.type == VT_LPSTR || item.type == VT_BSTR)
      holds = holds && CodePageHolds(own, ValueAsText(item.value, m_readCodePage));
  if (holds) return own;
  // Stored as the 16-bit value a load of the saved set gives.
  codePage.number = static_cast<std::int16_t>(kCodePageUtf8);
  MarkAssigned(codePageDef->index);
  return kCodePageUtf8;
}

bool TStandardPropertyInfo::SaveToStream(IStream* stream) {
  if (!stream) return false;
  TPropertySet set(GUID_NULL, m_formatId);
  PrepareSave();
  m_writeCodePage = ChooseCodePage();
  WriteProperties(set);
  for (TPropertyItem item : m_unknown) {
    // Kept as read, in the code page of the section they came from.
    RecodeItem(item, m_readCodePage, m_writeCodePage);
    set.AddItem(std::move(item));
  }
  set.SetOtherSections(m_otherSections);
  return set.WriteToStream(stream);
}

}  // namespace qdx::doc
