// The Extended MAPI session of the one profile: its table of message stores (the
// store, the default), the store, the address book kept with the store, and the
// profile's global section (its signature settings, kept in the registry). The
// address book shows its dialog through the platform's prompt hook; entries that
// come back were either picked from the book (with the book's entry ids) or were
// already in the list the caller passed in (with what the caller gave them).
// Also the exports MAPILogonEx, FreePadrlist and HrGetOneProp. One apartment thread.
#include "platform/mail/server/mapi_session.h"

#include <cstring>
#include <optional>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/object.h"
#include "platform/mail/mapi.h"
#include "platform/mail/mapi_memory.h"
#include "platform/mail/mapi_message.h"
#include "platform/mail/message_store.h"
#include "platform/mail/table_rows.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"

namespace qdx::mail::server {
namespace {

constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111);
constexpr char16_t kStoreName[] = u"Personal Folders";
constexpr char16_t kAddressTypeSmtp[] = u"SMTP";

void* allocate(void* parent, std::size_t bytes) {
  void* block = nullptr;
  const LONG hr = parent ? MAPIAllocateMore(static_cast<ULONG>(bytes), parent, &block)
                         : MAPIAllocateBuffer(static_cast<ULONG>(bytes), &block);
  if (hr != S_OK) throw std::bad_alloc();
  std::memset(block, 0, bytes);
  return block;
}

// A text a caller passed, wide or 8-bit as its flags say.
std::u16string callerText(const void* text, bool wide) {
  if (!text) return {};
  return wide ? std::u16string(static_cast<const char16_t*>(text))
              : ansiToWide(static_cast<const char*>(text));
}

const SPropValue* findValue(const ADRENTRY& entry, ULONG id) {
  for (ULONG i = 0; i < entry.cValues; ++i)
    if (propId(entry.rgPropVals[i].ulPropTag) == id) return &entry.rgPropVals[i];
  return nullptr;
}

std::u16string textValue(const ADRENTRY& entry, ULONG tag) {
  const SPropValue* v = findValue(entry, propId(tag));
  if (!v) return {};
  if (propType(v->ulPropTag) == PT_UNICODE && v->Value.lpszW) return v->Value.lpszW;
  if (propType(v->ulPropTag) == PT_STRING8 && v->Value.lpszA) return ansiToWide(v->Value.lpszA);
  return {};
}

// The address an entry shows in the dialog: its primary SMTP proxy when its own
// address is not an SMTP one.
std::u16string shownAddress(const AddressEntry& entry) {
  if (SameText(std::u16string_view(entry.addressType), kAddressTypeSmtp)) return entry.address;
  for (const auto& proxy : entry.proxies)
    if (proxy.rfind(u"SMTP:", 0) == 0) return proxy.substr(5);
  return entry.address;
}

PropMap entryProps(const MessageStore& store, const std::vector<AddressEntry>& entries,
                   std::size_t index) {
  const AddressEntry& entry = entries[index];
  PropMap props;
  setProp(props, PR_DISPLAY_NAME, entry.name);
  setProp(props, PR_ADDRTYPE, entry.addressType);
  setProp(props, PR_EMAIL_ADDRESS, entry.address);
  setProp(props, PR_ENTRYID, store.addressEntryId(index));
  const std::string key = wideToAnsi(toUpper(entry.addressType + u":" + entry.address));
  setProp(props, PR_SEARCH_KEY, std::vector<BYTE>(key.c_str(), key.c_str() + key.size() + 1));
  setProp(props, PR_DISPLAY_TYPE, 0);
  if (SameText(std::u16string_view(entry.addressType), kAddressTypeSmtp))
    setProp(props, PR_SMTP_ADDRESS, entry.address);
  return props;
}

// Writes props (and, when given, a recipient type) into a new property buffer.
SPropValue* propBuffer(const PropMap& props, std::optional<LONG> recipientType, ULONG& count) {
  const std::size_t size = props.size() + (recipientType ? 1 : 0);
  auto* values = static_cast<SPropValue*>(allocate(nullptr, sizeof(SPropValue) * size));
  count = 0;
  for (const auto& [id, prop] : props)
    copyPropValue(propTag(prop.type, id), &prop, values, values[count++]);
  if (recipientType) {
    values[count].ulPropTag = PR_RECIPIENT_TYPE;
    values[count++].Value.l = *recipientType;
  }
  return values;
}

// What the property objects here share: a fixed map, one multi-valued 8-bit text
// beside it (the map holds none; an empty list is no property: an entry's proxies,
// a profile's signature names) and the last error's text.
template <typename Iface>
class PropsObject : public ComObject<Iface> {
 public:
  PropsObject(PropMap props, std::vector<std::u16string> texts = {},
              ULONG textsTag = PR_EMS_AB_PROXY_ADDRESSES)
      : m_props(std::move(props)), m_texts(std::move(texts)), m_textsTag(textsTag) {}

  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hr, ULONG flags, MAPIERROR** error) override {
    if (!error) return MAPI_E_INVALID_PARAMETER;
    *error = nullptr;
    if (m_lastError.empty() || hr != m_lastHr) return S_OK;
    try {
      auto* record = static_cast<MAPIERROR*>(allocate(nullptr, sizeof(MAPIERROR)));
      record->ulVersion = 0;
      if (flags & MAPI_UNICODE) {
        const std::u16string text = utf8ToUtf16(m_lastError);
        auto* w = static_cast<WCHAR*>(allocate(record, (text.size() + 1) * sizeof(WCHAR)));
        std::memcpy(w, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        record->lpszError = w;
      } else {
        const std::string text = wideToAnsi(utf8ToUtf16(m_lastError));
        auto* a = static_cast<char*>(allocate(record, text.size() + 1));
        std::memcpy(a, text.c_str(), text.size() + 1);
        record->lpszError = reinterpret_cast<LPWSTR>(a);  // 8-bit without MAPI_UNICODE
      }
      *error = record;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override { return MAPI_E_NO_SUPPORT; }
  HRESULT STDMETHODCALLTYPE GetProps(SPropTagArray* tags, ULONG, ULONG* count,
                                     SPropValue** values) override {
    if (!count || !values) return MAPI_E_INVALID_PARAMETER;
    *values = nullptr;
    *count = 0;
    try {
      std::vector<ULONG> wanted;
      if (tags) {
        wanted.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
      } else {
        for (const auto& [id, p] : m_props) wanted.push_back(propTag(p.type, id));
        if (!m_texts.empty()) wanted.push_back(m_textsTag);
      }
      auto* out = static_cast<SPropValue*>(
          allocate(nullptr, sizeof(SPropValue) * std::max<std::size_t>(1, wanted.size())));
      bool missing = false;
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == m_textsTag && !m_texts.empty()) {
          copyTexts(out, out[i]);
          continue;
        }
        const HRESULT hr = copyPropValue(wanted[i], findProp(m_props, wanted[i]), out, out[i]);
        if (FAILED(hr)) {
          MAPIFreeBuffer(out);
          return hr;
        }
        missing = missing || hr == MAPI_W_ERRORS_RETURNED;
      }
      *values = out;
      *count = static_cast<ULONG>(wanted.size());
      return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
    } catch (const std::bad_alloc&) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE GetPropList(ULONG, SPropTagArray**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE OpenProperty(ULONG, const IID*, ULONG, ULONG, IUnknown**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE SetProps(ULONG, SPropValue*, SPropProblemArray**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE DeleteProps(SPropTagArray*, SPropProblemArray**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(ULONG, const IID*, SPropTagArray*, ULONG, void*, const IID*,
                                   void*, ULONG, SPropProblemArray**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE CopyProps(SPropTagArray*, ULONG, void*, const IID*, void*, ULONG,
                                      SPropProblemArray**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE GetNamesFromIDs(SPropTagArray**, GUID*, ULONG, ULONG*,
                                            MAPINAMEID***) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE GetIDsFromNames(ULONG, MAPINAMEID**, ULONG, SPropTagArray**) override {
    return MAPI_E_NO_SUPPORT;
  }

 protected:
  // The store and the address book are property objects too.
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IMAPIProp::iid) return E_NOINTERFACE;
    *ppv = static_cast<IMAPIProp*>(this);
    this->AddRef();
    return S_OK;
  }

  HRESULT fail(HRESULT hr, std::string text) {
    m_lastHr = hr;
    m_lastError = std::move(text);
    return hr;
  }

 private:
  void copyTexts(void* parent, SPropValue& out) const {
    out.ulPropTag = m_textsTag;
    auto** texts = static_cast<char**>(allocate(parent, sizeof(char*) * m_texts.size()));
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
      const std::string text = wideToAnsi(m_texts[i]);
      texts[i] = static_cast<char*>(allocate(parent, text.size() + 1));
      std::memcpy(texts[i], text.c_str(), text.size() + 1);
    }
    out.Value.MVszA = {static_cast<ULONG>(m_texts.size()), texts};
  }

  PropMap m_props;
  std::vector<std::u16string> m_texts;
  ULONG m_textsTag;
  HRESULT m_lastHr = S_OK;
  std::string m_lastError;  // UTF-8
};

class MailUser final : public PropsObject<IMAPIProp> {
 public:
  using PropsObject::PropsObject;
};

class MsgStoreObject final : public PropsObject<IMsgStore> {
 public:
  using PropsObject::PropsObject;
};

class ProfileSection final : public PropsObject<IProfSect> {
 public:
  using PropsObject::PropsObject;
};

// The profile's global section answers the signature settings from the profile's
// registry values: SignatureNames (multi-string), SignatureIndex (number) and
// SignatureName (text); a value that is not set is a property the section lacks.
// Other sections are not kept.
class ServiceAdmin final : public ComObject<IMsgServiceAdmin> {
 public:
  HRESULT STDMETHODCALLTYPE OpenProfileSection(GUID* uid, const IID*, ULONG,
                                               IProfSect** section) override {
    if (!uid || !section) return MAPI_E_INVALID_PARAMETER;
    *section = nullptr;
    if (*uid != pbGlobalProfileSectionGuid) return MAPI_E_NOT_FOUND;
    try {
      PropMap props;
      std::vector<std::u16string> names;
      RegKey key;
      if (key.open(HKEY_CURRENT_USER, kProfileKey) == ERROR_SUCCESS) {
        names = key.readMultiString(u"SignatureNames").value_or(names);
        if (const auto index = key.readDword(u"SignatureIndex"))
          setProp(props, kPropSignatureIndex, static_cast<int32_t>(*index));
        if (const auto name = key.readString(u"SignatureName"))
          setProp(props, kPropSignatureName, *name);
      }
      *section = makeObject<ProfileSection>(std::move(props), std::move(names), kPropSignatureNames)
                     .detach();
      return S_OK;
    } catch (const RegistryError&) {
      return MAPI_E_CORRUPT_DATA;  // a value of another type than the section's property
    } catch (const std::bad_alloc&) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
  }
};

class AddressBook final : public PropsObject<IAddrBook> {
 public:
  explicit AddressBook(std::shared_ptr<MessageStore> store)
      : PropsObject(PropMap{}), m_store(std::move(store)) {}

  HRESULT STDMETHODCALLTYPE OpenEntry(ULONG size, BYTE* id, const IID*, ULONG, ULONG* type,
                                      IUnknown** object) override {
    if (!object || (!id && size)) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    return guarded([&] {
      const auto entries = m_store->addressEntries();
      const auto index = m_store->addressEntryIndex(std::vector<BYTE>(id, id + size));
      if (!index || *index >= entries.size())
        return fail(MAPI_E_UNKNOWN_ENTRYID, "The entry is not in the address book.");
      if (type) *type = MAPI_MAILUSER;
      *object = makeObject<MailUser>(entryProps(*m_store, entries, *index), entries[*index].proxies)
                    .detach();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG size1, BYTE* id1, ULONG size2, BYTE* id2, ULONG,
                                            ULONG* result) override {
    if (!result) return MAPI_E_INVALID_PARAMETER;
    *result = size1 == size2 && (size1 == 0 || std::memcmp(id1, id2, size1) == 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(ULONG, BYTE*, ULONG, void*, ULONG*) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(ULONG) override { return MAPI_E_NO_SUPPORT; }
  HRESULT STDMETHODCALLTYPE CreateOneOff(LPWSTR, LPWSTR, LPWSTR, ULONG, ULONG*, BYTE**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE NewEntry(uintptr_t, ULONG, ULONG, BYTE*, ULONG, BYTE*, ULONG*,
                                     BYTE**) override {
    return MAPI_E_NO_SUPPORT;
  }

  // Each entry without an entry id is looked up by its display name (or, failing
  // that, its address), ignoring case; one match replaces the entry's properties
  // with the book's, keeping its recipient type.
  HRESULT STDMETHODCALLTYPE ResolveName(uintptr_t, ULONG, LPWSTR, ADRLIST* list) override {
    if (!list) return MAPI_E_INVALID_PARAMETER;
    return guarded([&] {
      const auto entries = m_store->addressEntries();
      for (ULONG e = 0; e < list->cEntries; ++e) {
        ADRENTRY& entry = list->aEntries[e];
        if (findValue(entry, propId(PR_ENTRYID))) continue;
        const std::u16string name = textValue(entry, PR_DISPLAY_NAME);
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < entries.size(); ++i)
          if (!name.empty() && (SameText(std::u16string_view(entries[i].name), name) ||
                                SameText(std::u16string_view(entries[i].address), name)))
            found.push_back(i);
        if (found.empty())
          return fail(MAPI_E_NOT_FOUND, "No entry of the address book is named so.");
        if (found.size() > 1)
          return fail(MAPI_E_AMBIGUOUS_RECIP, "More than one entry of the address book fits.");
        std::optional<LONG> type;
        if (const SPropValue* t = findValue(entry, propId(PR_RECIPIENT_TYPE))) type = t->Value.l;
        ULONG count = 0;
        SPropValue* values = propBuffer(entryProps(*m_store, entries, found[0]), type, count);
        MAPIFreeBuffer(entry.rgPropVals);
        entry.rgPropVals = values;
        entry.cValues = count;
      }
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Address(uintptr_t* window, ADRPARM* parameters,
                                    ADRLIST** list) override {
    if (!parameters || !list)
      return fail(MAPI_E_INVALID_PARAMETER, "The address book was called without its lists.");
    return guarded([&] {
      const bool wide = parameters->ulFlags & AB_UNICODEUI;
      const auto entries = m_store->addressEntries();
      Prompt prompt;
      prompt.kind = PromptKind::AddressBook;
      prompt.owner = window ? reinterpret_cast<HWND>(*window) : nullptr;
      prompt.caption = callerText(parameters->lpszCaption, wide);
      prompt.text = callerText(parameters->lpszDestWellsTitle, wide);
      for (const AddressEntry& entry : entries)
        prompt.addressEntries.push_back({entry.name, shownAddress(entry)});
      for (ULONG w = 0; w < parameters->cDestFields; ++w) {
        AddressBookWell well;
        if (parameters->lppszDestTitles)
          well.title = callerText(parameters->lppszDestTitles[w], wide);
        well.recipientType = parameters->lpulDestComps
                                 ? static_cast<LONG>(parameters->lpulDestComps[w])
                                 : MAPI_TO + static_cast<LONG>(w);
        prompt.wells.push_back(std::move(well));
      }
      // What the caller passed in fills the wells of its recipient types.
      std::vector<std::pair<AddressBookEntry, const ADRENTRY*>> given;
      for (ULONG e = 0; *list && e < (*list)->cEntries; ++e) {
        const ADRENTRY& entry = (*list)->aEntries[e];
        const SPropValue* type = findValue(entry, propId(PR_RECIPIENT_TYPE));
        const AddressBookEntry shown{textValue(entry, PR_DISPLAY_NAME),
                                     textValue(entry, PR_EMAIL_ADDRESS)};
        given.emplace_back(shown, &entry);
        for (AddressBookWell& well : prompt.wells)
          if (type && type->Value.l == well.recipientType) {
            well.entries.push_back(shown);
            break;
          }
      }
      const PromptAnswer answer = showPrompt(prompt);
      if (answer.result != IDOK) return MAPI_E_USER_CANCEL;

      std::vector<std::pair<PropMap, LONG>> chosen;
      for (std::size_t w = 0; w < answer.wells.size() && w < prompt.wells.size(); ++w) {
        for (const AddressBookEntry& pick : answer.wells[w]) {
          PropMap props;
          for (std::size_t i = 0; i < entries.size() && props.empty(); ++i)
            if (prompt.addressEntries[i] == pick) props = entryProps(*m_store, entries, i);
          for (std::size_t g = 0; g < given.size() && props.empty(); ++g)
            if (given[g].first == pick) {
              const ADRENTRY& entry = *given[g].second;
              for (ULONG v = 0; v < entry.cValues; ++v) {
                StoredProp stored;
                if (propId(entry.rgPropVals[v].ulPropTag) != propId(PR_RECIPIENT_TYPE) &&
                    storedFromPropValue(entry.rgPropVals[v], stored))
                  props[propId(entry.rgPropVals[v].ulPropTag)] = std::move(stored);
              }
              if (!pick.address.empty()) setProp(props, PR_ADDRTYPE, kAddressTypeSmtp);
            }
          if (props.empty()) setProp(props, PR_DISPLAY_NAME, pick.name);  // a name alone
          chosen.emplace_back(std::move(props), prompt.wells[w].recipientType);
        }
      }
      auto* result = static_cast<ADRLIST*>(allocate(
          nullptr, sizeof(ULONG) * 2 + sizeof(ADRENTRY) * std::max<std::size_t>(1, chosen.size())));
      result->cEntries = 0;
      try {
        for (const auto& [props, type] : chosen) {
          ADRENTRY& entry = result->aEntries[result->cEntries];
          entry.rgPropVals = propBuffer(props, type, entry.cValues);
          ++result->cEntries;
        }
      } catch (...) {
        freeAddressList(result);
        throw;
      }
      freeAddressList(*list);
      *list = result;
      return S_OK;
    });
  }

  static void freeAddressList(ADRLIST* list) {
    if (!list) return;
    for (ULONG i = 0; i < list->cEntries; ++i) MAPIFreeBuffer(list->aEntries[i].rgPropVals);
    MAPIFreeBuffer(list);
  }

 private:
  template <typename F>
  HRESULT guarded(F&& body) {
    try {
      return body();
    } catch (const StoreError& e) {
      return fail(MAPI_E_CORRUPT_DATA, e.what());
    } catch (const std::bad_alloc&) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
  }

  std::shared_ptr<MessageStore> m_store;
};

class Session final : public ComObject<IMAPISession> {
 public:
  explicit Session(std::shared_ptr<MessageStore> store) : m_store(std::move(store)) {}

  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, MAPIERROR** error) override {
    if (error) *error = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMsgStoresTable(ULONG, IMAPITable** table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    PropMap row;
    setProp(row, PR_ENTRYID, m_store->storeId());
    setProp(row, PR_DISPLAY_NAME, std::u16string(kStoreName));
    setProp(row, PR_DEFAULT_STORE, true);
    *table = makeObject<RowsTable>(std::vector<PropMap>{row}).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenMsgStore(uintptr_t, ULONG size, BYTE* id, const IID*, ULONG,
                                         IMsgStore** store) override {
    if (!store || (!id && size)) return MAPI_E_INVALID_PARAMETER;
    *store = nullptr;
    if (std::vector<BYTE>(id, id + size) != m_store->storeId()) return MAPI_E_NOT_FOUND;
    PropMap props;
    setProp(props, PR_ENTRYID, m_store->storeId());
    setProp(props, PR_DISPLAY_NAME, std::u16string(kStoreName));
    *store = makeObject<MsgStoreObject>(std::move(props)).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenAddressBook(uintptr_t, const IID*, ULONG,
                                            IAddrBook** book) override {
    if (!book) return MAPI_E_INVALID_PARAMETER;
    *book = makeObject<AddressBook>(m_store).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Logoff(uintptr_t, ULONG, ULONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AdminServices(ULONG, IMsgServiceAdmin** admin) override {
    if (!admin) return MAPI_E_INVALID_PARAMETER;
    *admin = makeObject<ServiceAdmin>().detach();
    return S_OK;
  }

 private:
  std::shared_ptr<MessageStore> m_store;
};

}  // namespace

ComPtr<IMAPISession> makeMapiSession(std::shared_ptr<MessageStore> store) {
  return makeObject<Session>(std::move(store));
}

}  // namespace qdx::mail::server

using namespace qdx::mail;

// The one profile is the default; a profile named otherwise does not exist. The
// password is not read: the store has none.
extern "C" __attribute__((visibility("default"))) HRESULT MAPILogonEx(uintptr_t, void* profileName,
                                                                      void*, ULONG flags,
                                                                      IMAPISession** session) {
  if (!session) return MAPI_E_INVALID_PARAMETER;
  *session = nullptr;
  const std::u16string profile =
      qdx::mail::server::callerText(profileName, (flags & MAPI_UNICODE) != 0);
  if (!profile.empty() && profile != kProfileName) return qdx::mail::server::MAPI_E_LOGON_FAILED;
  try {
    *session = qdx::mail::server::makeMapiSession(MessageStore::open()).detach();
    return S_OK;
  } catch (const std::exception&) {
    return qdx::mail::server::MAPI_E_LOGON_FAILED;
  }
}

extern "C" __attribute__((visibility("default"))) void FreePadrlist(ADRLIST* list) {
  qdx::mail::server::AddressBook::freeAddressList(list);
}

// One property of an object, in its own buffer; MAPI_E_NOT_FOUND when it has none.
extern "C" __attribute__((visibility("default"))) HRESULT HrGetOneProp(IMAPIProp* object, ULONG tag,
                                                                       SPropValue** value) {
  if (!object || !value) return MAPI_E_INVALID_PARAMETER;
  *value = nullptr;
  SPropTagArray tags{1, {tag}};
  ULONG count = 0;
  SPropValue* values = nullptr;
  const HRESULT hr = object->GetProps(&tags, 0, &count, &values);
  if (FAILED(hr)) return hr;
  if (!values || count != 1 || propType(values[0].ulPropTag) == PT_ERROR) {
    MAPIFreeBuffer(values);
    return MAPI_E_NOT_FOUND;
  }
  *value = values;
  return S_OK;
}
