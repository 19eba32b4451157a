// The fake MAPI provider library (see fake_mapi_provider.h).
#include "tests/ui/framework/fake_mapi_provider.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/com/object.h"

using namespace qdx::mail;
using qdx::test::FakeEntry;
using qdx::test::FakeMapi;
using qdx::test::FakeProp;

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeMapi& state() {
  static FakeMapi s;
  return s;
}

// A buffer keeps the blocks allocated "more" on it; freeing it frees them all.
struct Block {
  std::vector<std::unique_ptr<char[]>> more;
};
std::map<void*, std::unique_ptr<Block>>& blocks() {
  static std::map<void*, std::unique_ptr<Block>> b;
  return b;
}

}  // namespace

FAKE_EXPORT LONG MAPIAllocateBuffer(ULONG size, void** buffer) {
  auto block = std::make_unique<Block>();
  block->more.push_back(std::make_unique<char[]>(std::max<ULONG>(size, 1)));
  *buffer = block->more.front().get();
  blocks()[*buffer] = std::move(block);
  ++state().buffers;
  return S_OK;
}

FAKE_EXPORT LONG MAPIAllocateMore(ULONG size, void* parent, void** buffer) {
  auto it = blocks().find(parent);
  if (it == blocks().end()) return MAPI_E_INVALID_PARAMETER;
  it->second->more.push_back(std::make_unique<char[]>(std::max<ULONG>(size, 1)));
  *buffer = it->second->more.back().get();
  return S_OK;
}

FAKE_EXPORT ULONG MAPIFreeBuffer(void* buffer) {
  if (buffer && blocks().erase(buffer)) --state().buffers;
  return S_OK;
}

FAKE_EXPORT FakeMapi* FakeMapiState() {
  return &state();
}

FAKE_EXPORT HRESULT MAPIInitialize(void*) {
  return S_OK;
}
FAKE_EXPORT void MAPIUninitialize() {}

namespace {

template <typename T>
T* more(void* parent, std::size_t size) {
  void* block = nullptr;
  MAPIAllocateMore(static_cast<ULONG>(size), parent, &block);
  std::memset(block, 0, size);
  return static_cast<T*>(block);
}

void toValue(const FakeProp& p, void* parent, SPropValue& out) {
  out.ulPropTag = p.tag;
  switch (propType(p.tag)) {
    case PT_UNICODE: {
      auto* w = more<WCHAR>(parent, (p.text.size() + 1) * 2);
      std::memcpy(w, p.text.c_str(), p.text.size() * 2);
      out.Value.lpszW = w;
      break;
    }
    case PT_STRING8: {
      auto* a = more<char>(parent, p.ansi.size() + 1);
      std::memcpy(a, p.ansi.c_str(), p.ansi.size());
      out.Value.lpszA = a;
      break;
    }
    case PT_BINARY: {
      auto* b = more<BYTE>(parent, p.bytes.size() + 1);
      std::memcpy(b, p.bytes.data(), p.bytes.size());
      out.Value.bin = {static_cast<ULONG>(p.bytes.size()), b};
      break;
    }
    case PT_MV_STRING8: {
      auto** texts = more<char*>(parent, sizeof(char*) * (p.texts.size() + 1));
      for (std::size_t i = 0; i < p.texts.size(); ++i) {
        texts[i] = more<char>(parent, p.texts[i].size() + 1);
        std::memcpy(texts[i], p.texts[i].c_str(), p.texts[i].size());
      }
      out.Value.MVszA = {static_cast<ULONG>(p.texts.size()), texts};
      break;
    }
    default:
      out.Value.l = p.number;
  }
}

FakeProp fromValue(const SPropValue& v) {
  FakeProp p;
  p.tag = v.ulPropTag;
  switch (propType(v.ulPropTag)) {
    case PT_UNICODE:
      if (v.Value.lpszW) p.text = v.Value.lpszW;
      break;
    case PT_STRING8:
      if (v.Value.lpszA) p.ansi = v.Value.lpszA;
      break;
    case PT_BINARY:
      p.bytes.assign(v.Value.bin.lpb, v.Value.bin.lpb + v.Value.bin.cb);
      break;
    default:
      p.number = v.Value.l;
  }
  return p;
}

template <typename Iface>
class FakeProps : public qdx::ComObject<Iface> {
 public:
  explicit FakeProps(FakeEntry props = {}) : m_props(std::move(props)) {}
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG flags, MAPIERROR** error) override {
    *error = nullptr;
    if (state().providerErrorText.empty() || (flags & MAPI_UNICODE)) return S_OK;
    void* record = nullptr;
    MAPIAllocateBuffer(sizeof(MAPIERROR), &record);
    std::memset(record, 0, sizeof(MAPIERROR));
    char* text = more<char>(record, state().providerErrorText.size() + 1);
    std::memcpy(text, state().providerErrorText.c_str(), state().providerErrorText.size());
    static_cast<MAPIERROR*>(record)->lpszError = reinterpret_cast<LPWSTR>(text);
    *error = static_cast<MAPIERROR*>(record);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override { return MAPI_E_NO_SUPPORT; }
  HRESULT STDMETHODCALLTYPE GetProps(SPropTagArray* tags, ULONG, ULONG* count,
                                     SPropValue** values) override {
    void* block = nullptr;
    MAPIAllocateBuffer(sizeof(SPropValue) * tags->cValues, &block);
    auto* out = static_cast<SPropValue*>(block);
    bool missing = false;
    for (ULONG i = 0; i < tags->cValues; ++i) {
      out[i] = SPropValue{};
      out[i].ulPropTag = propTag(PT_ERROR, propId(tags->aulPropTag[i]));
      bool found = false;
      for (const FakeProp& p : m_props)
        if (p.tag == tags->aulPropTag[i]) {
          toValue(p, out, out[i]);
          found = true;
        }
      missing = missing || !found;
    }
    *count = tags->cValues;
    *values = out;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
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
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IMAPIProp::iid) return E_NOINTERFACE;
    *ppv = static_cast<IMAPIProp*>(this);
    this->AddRef();
    return S_OK;
  }

 private:
  FakeEntry m_props;
};

class FakeUser final : public FakeProps<IMAPIProp> {
 public:
  using FakeProps::FakeProps;
};
class FakeStore final : public FakeProps<IMsgStore> {};

class FakeBook final : public FakeProps<IAddrBook> {
 public:
  HRESULT STDMETHODCALLTYPE OpenEntry(ULONG size, BYTE* id, const IID*, ULONG flags, ULONG* type,
                                      IUnknown** object) override {
    state().openFlags.push_back(flags);
    *object = nullptr;
    if (flags & state().refuseModifyAccess) return static_cast<HRESULT>(0x80070005);
    auto it = state().openable.find(std::vector<BYTE>(id, id + size));
    if (it == state().openable.end()) return MAPI_E_NOT_FOUND;
    *type = MAPI_MAILUSER;
    *object = qdx::makeObject<FakeUser>(it->second).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG, BYTE*, ULONG, BYTE*, ULONG, ULONG*) override {
    return MAPI_E_NO_SUPPORT;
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
  HRESULT STDMETHODCALLTYPE ResolveName(uintptr_t, ULONG, LPWSTR, ADRLIST*) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE Address(uintptr_t*, ADRPARM* p, ADRLIST** list) override {
    FakeMapi& s = state();
    ++s.addressCalls;
    s.dialogFlags = p->ulFlags;
    s.caption = p->lpszCaption ? p->lpszCaption : u"";
    s.wellsTitle = p->lpszDestWellsTitle ? p->lpszDestWellsTitle : u"";
    s.wellTitles.clear();
    s.wellTypes.clear();
    for (ULONG w = 0; w < p->cDestFields; ++w) {
      s.wellTitles.push_back(p->lppszDestTitles ? p->lppszDestTitles[w] : u"");
      s.wellTypes.push_back(p->lpulDestComps ? p->lpulDestComps[w] : 0);
    }
    s.given.clear();
    for (ULONG e = 0; *list && e < (*list)->cEntries; ++e) {
      FakeEntry entry;
      for (ULONG v = 0; v < (*list)->aEntries[e].cValues; ++v)
        entry.push_back(fromValue((*list)->aEntries[e].rgPropVals[v]));
      s.given.push_back(std::move(entry));
    }
    if (s.addressResult != S_OK) return s.addressResult;
    // The list is replaced by the answer, as MAPI does.
    for (ULONG e = 0; *list && e < (*list)->cEntries; ++e)
      MAPIFreeBuffer((*list)->aEntries[e].rgPropVals);
    MAPIFreeBuffer(*list);
    void* block = nullptr;
    MAPIAllocateBuffer(static_cast<ULONG>(8 + sizeof(ADRENTRY) * (s.answer.size() + 1)), &block);
    auto* answer = static_cast<ADRLIST*>(block);
    answer->cEntries = static_cast<ULONG>(s.answer.size());
    for (std::size_t e = 0; e < s.answer.size(); ++e) {
      void* props = nullptr;
      MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (s.answer[e].size() + 1)), &props);
      auto* values = static_cast<SPropValue*>(props);
      for (std::size_t v = 0; v < s.answer[e].size(); ++v)
        toValue(s.answer[e][v], values, values[v]);
      answer->aEntries[e] = ADRENTRY{0, static_cast<ULONG>(s.answer[e].size()), values};
    }
    *list = answer;
    return S_OK;
  }
};

struct IFakeRows : IUnknown {
  QDX_INTERFACE_ID("{6C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}");

 protected:
  ~IFakeRows() = default;
};
class FakeTable final : public qdx::ComObject<IMAPITable, IFakeRows> {
 public:
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, MAPIERROR** error) override {
    *error = nullptr;
    return S_OK;
  }
};

const std::vector<BYTE> kStoreId = {1, 2, 3, 4};

class FakeSession final : public qdx::ComObject<IMAPISession> {
 public:
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, MAPIERROR** error) override {
    *error = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMsgStoresTable(ULONG, IMAPITable** table) override {
    *table = qdx::makeObject<FakeTable>().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenMsgStore(uintptr_t, ULONG size, BYTE* id, const IID*, ULONG,
                                         IMsgStore** store) override {
    if (std::vector<BYTE>(id, id + size) != kStoreId) return MAPI_E_NOT_FOUND;
    *store = qdx::makeObject<FakeStore>().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenAddressBook(uintptr_t, const IID*, ULONG,
                                            IAddrBook** book) override {
    *book = qdx::makeObject<FakeBook>().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Logoff(uintptr_t, ULONG, ULONG) override {
    ++state().logoffs;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AdminServices(ULONG, IMsgServiceAdmin** admin) override {
    *admin = nullptr;
    return MAPI_E_NO_SUPPORT;
  }
};

}  // namespace

FAKE_EXPORT HRESULT MAPILogonEx(uintptr_t, void*, void*, ULONG flags, IMAPISession** session) {
  state().logonFlags = flags;
  *session = nullptr;
  if (state().logonResult != S_OK) return state().logonResult;
  *session = qdx::makeObject<FakeSession>().detach();
  return S_OK;
}

// The stores table: the default store's row when there is one.
FAKE_EXPORT HRESULT HrQueryAllRows(IMAPITable*, SPropTagArray* columns, void*, void*, LONG,
                                   SRowSet** rows) {
  void* block = nullptr;
  MAPIAllocateBuffer(sizeof(SRowSet), &block);
  *rows = static_cast<SRowSet*>(block);
  (*rows)->cRows = 0;
  if (!state().defaultStore) return S_OK;
  void* props = nullptr;
  MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * columns->cValues), &props);
  auto* values = static_cast<SPropValue*>(props);
  values[0] = SPropValue{};
  toValue(FakeProp{PR_ENTRYID, {}, {}, 0, kStoreId, {}}, values, values[0]);
  for (ULONG c = 1; c < columns->cValues; ++c) {
    values[c] = SPropValue{};
    values[c].ulPropTag = columns->aulPropTag[c];
    values[c].Value.b = 1;
  }
  (*rows)->aRow[0] = SRow{0, columns->cValues, values};
  (*rows)->cRows = 1;
  return S_OK;
}

FAKE_EXPORT void FreeProws(SRowSet* rows) {
  for (ULONG i = 0; i < rows->cRows; ++i) MAPIFreeBuffer(rows->aRow[i].lpProps);
  MAPIFreeBuffer(rows);
}

FAKE_EXPORT void FreePadrlist(ADRLIST* list) {
  for (ULONG i = 0; i < list->cEntries; ++i) MAPIFreeBuffer(list->aEntries[i].rgPropVals);
  MAPIFreeBuffer(list);
}

FAKE_EXPORT HRESULT HrGetOneProp(IMAPIProp* object, ULONG tag, SPropValue** value) {
  SPropTagArray tags{1, {tag}};
  ULONG count = 0;
  SPropValue* values = nullptr;
  object->GetProps(&tags, 0, &count, &values);
  if (propType(values[0].ulPropTag) == PT_ERROR) {
    MAPIFreeBuffer(values);
    *value = nullptr;
    return MAPI_E_NOT_FOUND;
  }
  *value = values;
  return S_OK;
}
