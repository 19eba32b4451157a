#include "ui/framework/mapi_address_book.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/message_catalogue.h"
#include "platform/base/unicode.h"
#include "platform/mail/mapi.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "shared/address_text.h"
#include "shared/mapi_loader.h"
#include "shared/one_off_entry_id.h"
#include "ui/framework/automation_errors.h"
#include "ui/framework/data_pack.h"
#include "ui/framework/mapi_errors.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/system_errors.h"

namespace qdx {
namespace {

using mail::ADRENTRY;
using mail::ADRLIST;
using mail::SPropValue;

using MAPIInitializeFn = HRESULT (*)(void*);
using MAPIUninitializeFn = void (*)();
using MAPILogonExFn = HRESULT (*)(uintptr_t, void*, void*, ULONG, mail::IMAPISession**);
using HrQueryAllRowsFn = HRESULT (*)(mail::IMAPITable*, mail::SPropTagArray*, void*, void*, LONG,
                                     mail::SRowSet**);
using FreeProwsFn = void (*)(mail::SRowSet*);
using FreePadrlistFn = void (*)(ADRLIST*);
using HrGetOnePropFn = HRESULT (*)(mail::IMAPIProp*, ULONG, SPropValue**);
using MAPIAllocateBufferFn = LONG (*)(ULONG, void**);
using MAPIAllocateMoreFn = LONG (*)(ULONG, void*, void**);
using MAPIFreeBufferFn = ULONG (*)(void*);

template <typename Fn>
Fn entryPoint(const char* name) {
  return reinterpret_cast<Fn>(MapiEntryPoint(name));
}

// The string table's texts.
constexpr char kPackTo[] = "TO", kPackCc[] = "CC", kPackBcc[] = "BCC";
constexpr char16_t kCaption[] = u"Address Book";
constexpr char16_t kWellsTitle[] = u"&Message recipients";
constexpr char16_t kErrorCaption[] = u"Error";
constexpr char16_t kConnectFailed[] =
    u"The following error occured while trying to connect to a MAPI provider:";
constexpr char16_t kUnknownError[] =
    u"An unknown error occurred in TMAPIAddressBook.ExecuteAddressBookDialog.";

constexpr ULONG kLogonFlags = mail::MAPI_LOGON_UI | mail::MAPI_ALLOW_OTHERS | mail::MAPI_EXTENDED |
                              mail::MAPI_USE_DEFAULT;  // 0x69
constexpr ULONG kDialogFlags = mail::DIALOG_MODAL | mail::AB_RESOLVE | mail::AB_UNICODEUI;
constexpr UINT kBeforeAddressBookMessage = 0x8002;

constexpr ULONG PR_DISPLAY_NAME_W = 0x3001001F, PR_DISPLAY_NAME_A = 0x3001001E;
constexpr ULONG PR_ADDRTYPE_W = 0x3002001F, PR_ADDRTYPE_A = 0x3002001E;
constexpr ULONG PR_EMAIL_ADDRESS_W = 0x3003001F, PR_EMAIL_ADDRESS_A = 0x3003001E;
constexpr ULONG PR_SMTP_ADDRESS_W = 0x39FE001F, PR_SMTP_ADDRESS_A = 0x39FE001E;

struct WellLayout {
  std::vector<const char16_t*> titles;  // none: MAPI's own
  std::vector<ULONG> types;
};

WellLayout wellsOfMode(int mode) {
  switch (mode) {
    case 1:
      return {{}, {mail::MAPI_TO}};
    case 2:
      return {{}, {mail::MAPI_TO, mail::MAPI_CC}};
    case 3:
      return {{}, {mail::MAPI_TO, mail::MAPI_CC, mail::MAPI_BCC}};
    case TMAPIAddressBook::kModeFrom:
      return {{u"From"}, {mail::MAPI_TO}};
    case TMAPIAddressBook::kModeCopies:
      return {{u"CC", u"BCC"}, {mail::MAPI_CC, mail::MAPI_BCC}};
    case TMAPIAddressBook::kModeReplyTo:
      return {{u"Reply To"}, {mail::MAPI_TO}};
    default:
      return {};
  }
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

void packLists(TDataPack& pack, const std::array<std::vector<std::string>, 3>& lists) {
  const char* names[] = {kPackTo, kPackCc, kPackBcc};
  for (int i = 0; i < 3; ++i)
    if (!lists[i].empty()) pack.AddString(names[i], joinLines(lists[i]));
}

// The MAPI buffers of one ADRLIST, freed on every path.
class AddressList {
 public:
  ~AddressList() {
    if (!m_list) return;
    if (const auto free = entryPoint<FreePadrlistFn>("FreePadrlist")) free(m_list);
  }
  ADRLIST*& get() { return m_list; }

 private:
  ADRLIST* m_list = nullptr;
};

void* allocate(ULONG size) {
  void* block = nullptr;
  const auto alloc = entryPoint<MAPIAllocateBufferFn>("MAPIAllocateBuffer");
  if (!alloc || alloc(size, &block) != S_OK || !block) throw std::bad_alloc();
  std::memset(block, 0, size);
  return block;
}

void* allocateMore(std::size_t size, void* parent) {
  void* block = nullptr;
  const auto alloc = entryPoint<MAPIAllocateMoreFn>("MAPIAllocateMore");
  if (!alloc || alloc(static_cast<ULONG>(size), parent, &block) != S_OK || !block)
    throw std::bad_alloc();
  std::memset(block, 0, size);
  return block;
}

void freeBuffer(void* buffer) {
  if (!buffer) return;
  if (const auto free = entryPoint<MAPIFreeBufferFn>("MAPIFreeBuffer")) free(buffer);
}

WCHAR* wideCopy(const WideString& text, void* parent) {
  auto* copy = static_cast<WCHAR*>(allocateMore((text.size() + 1) * sizeof(WCHAR), parent));
  std::memcpy(copy, text.c_str(), text.size() * sizeof(WCHAR));
  return copy;
}

// One entry's four properties: name, type, and with an address its SMTP address and
// one-off entry id.
void fillEntry(ADRENTRY& entry, const std::string& line, ULONG type) {
  const WideString name = DecodeFieldText(ExtractDisplayName(line));
  const WideString address = DecodeFieldText(ExtractEmailAddress(line));
  auto* props = static_cast<SPropValue*>(allocate(sizeof(SPropValue) * 4));
  entry.rgPropVals = props;
  props[0].ulPropTag = PR_DISPLAY_NAME_W;
  props[0].Value.lpszW = name.empty() ? nullptr : wideCopy(name, props);
  props[1].ulPropTag = mail::PR_RECIPIENT_TYPE;
  props[1].Value.l = static_cast<LONG>(type);
  entry.cValues = 2;
  if (address.empty()) return;
  props[2].ulPropTag = PR_EMAIL_ADDRESS_W;
  props[2].Value.lpszW = wideCopy(address, props);
  const std::vector<BYTE> id = OneOffEntryID(name, address, OneOffForm::ReplyTo);
  props[3].ulPropTag = mail::PR_ENTRYID;
  auto* bytes = static_cast<BYTE*>(allocateMore(id.size(), props));
  std::memcpy(bytes, id.data(), id.size());
  props[3].Value.bin = {static_cast<ULONG>(id.size()), bytes};
  entry.cValues = 4;
}

const SPropValue* findProp(const ADRENTRY& entry, ULONG tag) {
  for (ULONG i = 0; i < entry.cValues; ++i)
    if (entry.rgPropVals[i].ulPropTag == tag) return &entry.rgPropVals[i];
  return nullptr;
}

// A text property as the pack's bytes: a Unicode value as UTF-8; an 8-bit one from
// the ANSI code page to UTF-8 as well, so that one list never mixes encodings.
std::optional<std::string> textOf(const SPropValue* value) {
  if (!value) return std::nullopt;
  if (mail::propType(value->ulPropTag) == mail::PT_UNICODE)
    return value->Value.lpszW ? utf16ToUtf8(value->Value.lpszW) : std::string();
  return value->Value.lpszA ? ansiToUtf8(value->Value.lpszA) : std::string();
}

std::string textProp(const ADRENTRY& entry, ULONG first, ULONG second) {
  if (auto text = textOf(findProp(entry, first))) return *text;
  return textOf(findProp(entry, second)).value_or(std::string());
}

// One property of an opened entry, freed after reading.
template <typename Read>
bool readOneProp(mail::IMAPIProp* object, ULONG tag, Read read) {
  const auto get = entryPoint<HrGetOnePropFn>("HrGetOneProp");
  SPropValue* value = nullptr;
  if (!get || get(object, tag, &value) != S_OK || !value) return false;
  read(*value);
  freeBuffer(value);
  return true;
}

// The primary SMTP proxy ("SMTP:"), else the last other smtp one.
std::string smtpFromProxies(const SPropValue& value) {
  std::string address;
  for (ULONG i = 0; i < value.Value.MVszA.cValues; ++i) {
    const std::string proxy = value.Value.MVszA.lppszA[i] ? value.Value.MVszA.lppszA[i] : "";
    const std::size_t colon = proxy.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : proxy.substr(0, colon);
    const std::string rest = colon == std::string::npos ? proxy : proxy.substr(colon + 1);
    if (prefix.size() != 4 || !SameText(prefix, "SMTP")) continue;
    address = ansiToUtf8(rest);
    if (prefix == "SMTP") break;
  }
  return address;
}

// Completes the name (when it holds "?") and the address (when it is empty) from
// the address-book entry itself.
void completeFromEntry(mail::IAddrBook* book, const ADRENTRY& entry, std::string& name,
                       std::string& address) {
  const SPropValue* id = findProp(entry, mail::PR_ENTRYID);
  if (!id) return;
  ComPtr<IUnknown> opened;
  ULONG type = 0;
  if (FAILED(book->OpenEntry(id->Value.bin.cb, id->Value.bin.lpb, nullptr, mail::MAPI_MODIFY, &type,
                             opened.put())) &&
      FAILED(book->OpenEntry(id->Value.bin.cb, id->Value.bin.lpb, nullptr, mail::MAPI_BEST_ACCESS,
                             &type, opened.put())))
    return;
  if (!opened) return;
  // Every object an address book opens is a property object.
  auto* object = reinterpret_cast<mail::IMAPIProp*>(opened.get());
  if (name.find('?') != std::string::npos)
    readOneProp(object, PR_DISPLAY_NAME_W,
                [&](const SPropValue& v) { name = textOf(&v).value_or(std::string()); });
  if (address.empty() && !readOneProp(object, PR_SMTP_ADDRESS_W, [&](const SPropValue& v) {
        address = textOf(&v).value_or(std::string());
      }))
    readOneProp(object, mail::PR_EMS_AB_PROXY_ADDRESSES,
                [&](const SPropValue& v) { address = smtpFromProxies(v); });
}

// A chosen recipient as a line: a name holding ";" or "," is quoted (its own double
// quotes become apostrophes, so that the quoting reads back); no address, the name
// alone.
std::string recipientLine(std::string name, const std::string& address) {
  if (name.find_first_of(";,") != std::string::npos) {
    for (char& c : name)
      if (c == '"') c = '\'';
    name = "\"" + name + "\"";
  }
  return address.empty() ? name : name + " <" + address + ">";
}

std::array<std::vector<std::string>, 3> chosenLists(mail::IAddrBook* book, const ADRLIST& list) {
  std::array<std::vector<std::string>, 3> lists;
  for (ULONG e = 0; e < list.cEntries; ++e) {
    const ADRENTRY& entry = list.aEntries[e];
    const SPropValue* type = findProp(entry, mail::PR_RECIPIENT_TYPE);
    const LONG kind = type ? type->Value.l : 0;
    std::string name = textProp(entry, PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A);
    std::string address;
    if (SameText(textProp(entry, PR_ADDRTYPE_W, PR_ADDRTYPE_A), "SMTP"))
      address = textProp(entry, PR_EMAIL_ADDRESS_A, PR_EMAIL_ADDRESS_W);
    if (address.empty()) address = textProp(entry, PR_SMTP_ADDRESS_W, PR_SMTP_ADDRESS_A);
    if (address.empty() || name.find('?') != std::string::npos)
      completeFromEntry(book, entry, name, address);
    if (kind >= mail::MAPI_TO && kind <= mail::MAPI_BCC && !name.empty())
      lists[kind - 1].push_back(recipientLine(name, address));
  }
  return lists;
}

}  // namespace

TMAPIAddressBook::TMAPIAddressBook(HWND ownerWindow) : m_ownerWindow(ownerWindow) {
  const auto init = entryPoint<MAPIInitializeFn>("MAPIInitialize");
  m_initialized = init && !MapiBitnessMismatch() && SUCCEEDED(init(nullptr));
}

TMAPIAddressBook::~TMAPIAddressBook() {
  Disconnect();
  if (!m_initialized) return;
  if (const auto done = entryPoint<MAPIUninitializeFn>("MAPIUninitialize")) done();
}

void TMAPIAddressBook::release() {
  m_addressBook.reset();
  m_store.reset();
  m_session.reset();
}

void TMAPIAddressBook::Connect() {
  m_lastErrorText.clear();
  m_lastErrorCode = -1;
  if (m_connected) Disconnect();
  release();
  const auto logon = entryPoint<MAPILogonExFn>("MAPILogonEx");
  const auto query = entryPoint<HrQueryAllRowsFn>("HrQueryAllRows");
  const auto freeRows = entryPoint<FreeProwsFn>("FreeProws");
  const auto owner = reinterpret_cast<uintptr_t>(m_ownerWindow);
  HRESULT hr = m_initialized && logon && query && freeRows ? S_OK : mail::MAPI_E_NOT_FOUND;
  if (SUCCEEDED(hr)) hr = logon(owner, nullptr, nullptr, kLogonFlags, m_session.put());
  ComPtr<mail::IMAPITable> table;
  if (SUCCEEDED(hr)) hr = m_session->GetMsgStoresTable(0, table.put());
  if (SUCCEEDED(hr)) {
    struct {
      ULONG cValues = 2;
      ULONG aulPropTag[2] = {mail::PR_ENTRYID, mail::PR_DEFAULT_STORE};
    } columns;
    SPropValue isDefault{};
    isDefault.ulPropTag = mail::PR_DEFAULT_STORE;
    isDefault.Value.b = 1;
    mail::SRestriction restriction{};
    restriction.rt = mail::RES_PROPERTY;
    restriction.res.resProperty = {mail::RELOP_EQ, mail::PR_DEFAULT_STORE, &isDefault};
    mail::SRowSet* rows = nullptr;
    hr = query(table.get(), reinterpret_cast<mail::SPropTagArray*>(&columns), &restriction, nullptr,
               0, &rows);
    if (SUCCEEDED(hr)) {
      if (!rows || rows->cRows == 0 || rows->aRow[0].cValues == 0 ||
          rows->aRow[0].lpProps[0].ulPropTag != mail::PR_ENTRYID) {
        hr = mail::MAPI_E_NOT_FOUND;
      } else {
        const mail::SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
        hr = m_session->OpenMsgStore(owner, id.cb, id.lpb, nullptr, mail::MDB_WRITE, m_store.put());
        if (SUCCEEDED(hr)) hr = m_session->OpenAddressBook(owner, nullptr, 0, m_addressBook.put());
      }
    }
    if (rows) freeRows(rows);
  }
  if (SUCCEEDED(hr)) {
    m_connected = true;
    return;
  }
  release();
  WideString text = WideString(kConnectFailed) + u"\r\n";
  if (hasHresultMessage(hr)) text += hresultMessage(hr);
  MessageBoxW(m_ownerWindow, text.c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
}

void TMAPIAddressBook::Disconnect() {
  m_connected = false;
  m_addressBook.reset();
  m_store.reset();
  if (m_session) {
    m_session->Logoff(reinterpret_cast<uintptr_t>(m_ownerWindow), 0, 0);
    m_session.reset();
  }
}

bool TMAPIAddressBook::ShowAddressBook(TWideStringList& to, TWideStringList& cc,
                                       TWideStringList& bcc, int mode, bool& canceled) {
  canceled = false;
  TWideStringList* lists[] = {&to, &cc, &bcc};
  std::array<std::vector<std::string>, 3> given;
  for (int i = 0; i < 3; ++i)
    for (const WideString& line : *lists[i]) given[i].push_back(utf16ToUtf8(line));
  TDataPack pack;
  packLists(pack, given);
  std::string text = pack.SaveToString();
  if (!ExecuteAddressBookDialog(text, mode, canceled)) return false;
  for (TWideStringList* list : lists) list->clear();
  pack.LoadFromString(text);
  const char* names[] = {kPackTo, kPackCc, kPackBcc};
  for (int i = 0; i < 3; ++i)
    if (TDataPack* value = pack.FindValue(names[i]))
      for (const std::string& line : splitLines(TDataPack::GetValueAsString(*value)))
        lists[i]->push_back(DecodeFieldText(line));
  return true;
}

bool TMAPIAddressBook::ExecuteAddressBookDialog(std::string& packText, int mode, bool& canceled) {
  m_lastErrorText.clear();
  m_lastErrorCode = -1;
  canceled = false;
  if (!m_addressBook) return false;

  TDataPack pack;
  pack.LoadFromString(packText);
  std::array<std::vector<std::string>, 3> lines;
  const char* names[] = {kPackTo, kPackCc, kPackBcc};
  for (int i = 0; i < 3; ++i)
    if (TDataPack* value = pack.FindValue(names[i]))
      lines[i] = splitLines(TDataPack::GetValueAsString(*value));

  AddressList list;
  const std::size_t count = lines[0].size() + lines[1].size() + lines[2].size();
  list.get() = static_cast<ADRLIST*>(
      allocate(static_cast<ULONG>(offsetof(ADRLIST, aEntries) + sizeof(ADRENTRY) * count)));
  list.get()->cEntries = static_cast<ULONG>(count);
  std::size_t next = 0;
  for (int i = 0; i < 3; ++i)
    for (const std::string& line : lines[i])
      fillEntry(list.get()->aEntries[next++], line, static_cast<ULONG>(i + 1));

  const WellLayout wells = wellsOfMode(mode);
  std::vector<WideString> titles(wells.titles.begin(), wells.titles.end());
  std::vector<LPWSTR> titlePointers;
  for (WideString& title : titles) titlePointers.push_back(title.data());
  std::vector<ULONG> types = wells.types;
  WideString caption = kCaption, wellsTitle = kWellsTitle;
  mail::ADRPARM parameters{};
  parameters.ulFlags = kDialogFlags;
  parameters.lpszCaption = caption.data();
  parameters.lpszDestWellsTitle = wellsTitle.data();
  parameters.cDestFields = static_cast<ULONG>(types.size());
  parameters.lppszDestTitles = titlePointers.empty() ? nullptr : titlePointers.data();
  parameters.lpulDestComps = types.empty() ? nullptr : types.data();

  const HWND owner = LibraryOwnerWnd();
  if (owner && IsWindow(owner)) PostMessageW(owner, kBeforeAddressBookMessage, 0, 0);
  if (OnBeforeDialog) OnBeforeDialog(this);

  auto window = reinterpret_cast<uintptr_t>(m_ownerWindow);
  const HRESULT hr = m_addressBook->Address(&window, &parameters, &list.get());
  canceled = IsMAPIUserCancel(hr);
  bool result = false;
  if (hr == S_OK) {
    result = true;
    pack.Clear();
    if (list.get()) packLists(pack, chosenLists(m_addressBook.get(), *list.get()));
  }
  packText = pack.SaveToString();

  if (hr != S_OK && !canceled) {
    if (IsMAPIError(hr)) {
      // MAPI's last-error record holds ANSI text (no MAPI_UNICODE is asked for).
      std::string mapiText;
      GetMAPILastErrorText(hr, m_addressBook.get(), mapiText);
      m_lastErrorText = ansiToWide(mapiText);
      m_lastErrorCode = hr;
    }
    if (m_lastErrorText.empty() && !IsMAPIWarning(hr)) {
      std::u16string text;
      if (GetAutomationErrorText(hr, text) || GetSystemErrorText(static_cast<DWORD>(hr), text))
        m_lastErrorText = text;
      else
        m_lastErrorText = kUnknownError;
      m_lastErrorCode = hr;
    }
  }
  if (!m_lastErrorText.empty()) reportError();
  return result;
}

void TMAPIAddressBook::reportError() const {
  const WideString text =
      m_lastErrorText + u" (" + utf8ToUtf16(std::to_string(m_lastErrorCode)) + u")";
  MessageBoxW(m_ownerWindow, text.c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
}

WideString RecipientsToText(WideStringView lines) {
  WideString text = WideTrim(WideStringReplace(lines, u"\r\n", u"; ", rfReplaceAll));
  if (!text.empty() && text.back() == u';') text.pop_back();
  return text;
}

}  // namespace qdx
