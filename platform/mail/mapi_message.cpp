#include "platform/mail/mapi_message.h"

#include <cstring>
#include <functional>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "platform/mail/mapi_memory.h"
#include "platform/mail/mime_message.h"
#include "platform/mail/submission.h"
#include "platform/mail/table_rows.h"

namespace qdx::mail {

namespace {

template <typename T>
T* allocOn(void* parent, size_t bytes) {
  void* block = nullptr;
  const LONG hr = parent ? MAPIAllocateMore(static_cast<ULONG>(bytes), parent, &block)
                         : MAPIAllocateBuffer(static_cast<ULONG>(bytes), &block);
  if (hr != S_OK) throw std::bad_alloc();
  return static_cast<T*>(block);
}

std::vector<BYTE> valueBytes(const StoredProp& p) {
  if (const auto* bytes = std::get_if<std::vector<BYTE>>(&p.value)) return *bytes;
  if (const auto* text = std::get_if<std::u16string>(&p.value)) {
    if (p.type == PT_STRING8) {
      const std::string ansi = wideToAnsi(*text);
      return {ansi.begin(), ansi.end()};
    }
    std::vector<BYTE> bytes;
    for (char16_t c : *text) {
      bytes.push_back(static_cast<BYTE>(c & 0xFF));
      bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
  }
  return {};
}

// A stream over one property's bytes; Commit writes them back as that property.
class PropertyStream final : public ComObject<IStream> {
 public:
  PropertyStream(ComPtr<IStream> inner, std::function<void(std::vector<BYTE>)> commit)
      : m_inner(std::move(inner)), m_commit(std::move(commit)) {}
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
    return m_inner->Read(pv, cb, read);
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
    return m_inner->Write(pv, cb, written);
  }
  HRESULT STDMETHODCALLTYPE Seek(LONGLONG move, DWORD origin, ULONGLONG* pos) override {
    return m_inner->Seek(move, origin, pos);
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULONGLONG size) override { return m_inner->SetSize(size); }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULONGLONG cb, ULONGLONG* read,
                                   ULONGLONG* written) override {
    return m_inner->CopyTo(to, cb, read, written);
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
    if (!m_commit) return STG_E_ACCESSDENIED;
    ULONGLONG pos = 0;
    m_inner->Seek(0, STREAM_SEEK_CUR, &pos);
    m_commit(readAllBytes(m_inner.get()));
    m_inner->Seek(static_cast<LONGLONG>(pos), STREAM_SEEK_SET, nullptr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULONGLONG, ULONGLONG, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULONGLONG, ULONGLONG, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override {
    return m_inner->Stat(stat, flag);
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  ComPtr<IStream> m_inner;
  std::function<void(std::vector<BYTE>)> m_commit;
};

// What IMessage and IAttach share: a property map reached through a getter, so
// that an attachment's map stays valid while the message's list grows.
template <typename Iface>
class PropObject : public ComObject<Iface> {
 public:
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, MAPIERROR** error) override {
    if (error) *error = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetProps(SPropTagArray* tags, ULONG, ULONG* count,
                                     SPropValue** values) override {
    if (!count || !values) return MAPI_E_INVALID_PARAMETER;
    *values = nullptr;
    *count = 0;
    try {
      PropMap& map = props();
      std::vector<ULONG> wanted;
      if (tags) {
        wanted.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
      } else {
        for (const auto& [id, p] : map) wanted.push_back(propTag(p.type, id));
      }
      auto* out =
          allocOn<SPropValue>(nullptr, sizeof(SPropValue) * std::max<size_t>(1, wanted.size()));
      bool missing = false;
      for (size_t i = 0; i < wanted.size(); ++i) {
        const HRESULT hr = copyPropValue(wanted[i], findProp(map, wanted[i]), out, out[i]);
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
  HRESULT STDMETHODCALLTYPE GetPropList(ULONG, SPropTagArray** list) override {
    if (!list) return MAPI_E_INVALID_PARAMETER;
    const PropMap& map = props();
    auto* out = allocOn<SPropTagArray>(nullptr, sizeof(ULONG) * (map.size() + 1));
    out->cValues = 0;
    for (const auto& [id, p] : map) out->aulPropTag[out->cValues++] = propTag(p.type, id);
    *list = out;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenProperty(ULONG tag, const IID* iid, ULONG, ULONG flags,
                                         IUnknown** unk) override {
    if (!unk || !iid) return MAPI_E_INVALID_PARAMETER;
    *unk = nullptr;
    if (*iid != IStream::iid) return MAPI_E_NO_SUPPORT;
    const StoredProp* p = findProp(props(), tag);
    if (!p && !(flags & MAPI_CREATE)) return MAPI_E_NOT_FOUND;
    std::vector<BYTE> bytes;
    if (p && !(flags & MAPI_CREATE)) bytes = valueBytes(StoredProp{propType(tag), p->value});
    std::function<void(std::vector<BYTE>)> commit;
    if (flags & (MAPI_MODIFY | MAPI_CREATE)) {
      commit = [this, tag](std::vector<BYTE> data) {
        StoredProp value{propType(tag), {}};
        if (propType(tag) == PT_UNICODE) {
          std::u16string text;
          for (size_t i = 0; i + 1 < data.size(); i += 2)
            text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
          value.value = text;
        } else if (propType(tag) == PT_STRING8) {
          value.value = ansiToWide(std::string(data.begin(), data.end()));
        } else {
          value.value = std::move(data);
        }
        props()[propId(tag)] = std::move(value);
      };
    }
    ComPtr<IStream> stream =
        makeObject<PropertyStream>(createMemoryStream(std::move(bytes)), std::move(commit));
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    *unk = stream.detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProps(ULONG count, SPropValue* values,
                                     SPropProblemArray** problems) override {
    if (problems) *problems = nullptr;
    if (count && !values) return MAPI_E_INVALID_PARAMETER;
    PropMap& map = props();
    for (ULONG i = 0; i < count; ++i) {
      StoredProp stored;
      if (storedFromPropValue(values[i], stored))
        map[propId(values[i].ulPropTag)] = std::move(stored);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteProps(SPropTagArray* tags,
                                        SPropProblemArray** problems) override {
    if (problems) *problems = nullptr;
    if (!tags) return MAPI_E_INVALID_PARAMETER;
    for (ULONG i = 0; i < tags->cValues; ++i) props().erase(propId(tags->aulPropTag[i]));
    return S_OK;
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
  HRESULT STDMETHODCALLTYPE GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags,
                                            SPropTagArray** tags) override {
    if (!tags || !names || count == 0) return MAPI_E_INVALID_PARAMETER;
    *tags = nullptr;
    try {
      auto* out = allocOn<SPropTagArray>(nullptr, sizeof(ULONG) * (count + 1));
      out->cValues = count;
      bool missing = false;
      for (ULONG i = 0; i < count; ++i) {
        const MAPINAMEID* n = names[i];
        std::optional<ULONG> id;
        if (n && n->lpguid) {
          const bool create = flags & MAPI_CREATE;
          if (n->ulKind == MNID_STRING && n->Kind.lpwstrName)
            id = m_store->namedPropId(*n->lpguid, std::u16string(n->Kind.lpwstrName), create);
          else if (n->ulKind == MNID_ID)
            id = m_store->namedPropId(*n->lpguid, n->Kind.lID, create);
        }
        out->aulPropTag[i] = id ? propTag(PT_UNSPECIFIED, *id) : propTag(PT_ERROR, 0);
        missing = missing || !id;
      }
      *tags = out;
      return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
    } catch (const std::bad_alloc&) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    } catch (const std::exception&) {
      return MAPI_E_CALL_FAILED;
    }
  }

 protected:
  explicit PropObject(std::shared_ptr<MessageStore> store) : m_store(std::move(store)) {}
  virtual PropMap& props() = 0;
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IMAPIProp::iid) return E_NOINTERFACE;
    *ppv = static_cast<IMAPIProp*>(this);
    this->AddRef();
    return S_OK;
  }
  std::shared_ptr<MessageStore> m_store;
};

class MapiAttach final : public PropObject<IAttach> {
 public:
  MapiAttach(std::shared_ptr<MessageStore> store, std::shared_ptr<StoredMessage> message,
             size_t index)
      : PropObject(std::move(store)), m_message(std::move(message)), m_index(index) {}
  HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override { return S_OK; }

 protected:
  PropMap& props() override { return m_message->attachments.at(m_index); }

 private:
  std::shared_ptr<StoredMessage> m_message;
  size_t m_index;
};

class MapiMessage final : public PropObject<IMessage> {
 public:
  MapiMessage(std::shared_ptr<MessageStore> store, std::shared_ptr<StoredMessage> message,
              std::shared_ptr<SubmitSession> session)
      : PropObject(std::move(store)),
        m_message(std::move(message)),
        m_session(std::move(session)) {}

  HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override {
    try {
      m_store->save(*m_message, Durability::Unsynced);
      return S_OK;
    } catch (const std::exception&) {
      return MAPI_E_CALL_FAILED;
    }
  }
  HRESULT STDMETHODCALLTYPE GetAttachmentTable(ULONG, IUnknown**) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE OpenAttach(ULONG number, const IID*, ULONG, IAttach** attach) override {
    if (!attach) return MAPI_E_INVALID_PARAMETER;
    *attach = nullptr;
    if (number >= m_message->attachments.size()) return MAPI_E_NOT_FOUND;
    *attach = makeObject<MapiAttach>(m_store, m_message, number).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateAttach(const IID*, ULONG, ULONG* number,
                                         IAttach** attach) override {
    if (!attach) return MAPI_E_INVALID_PARAMETER;
    m_message->attachments.emplace_back();
    const size_t index = m_message->attachments.size() - 1;
    if (number) *number = static_cast<ULONG>(index);
    *attach = makeObject<MapiAttach>(m_store, m_message, index).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteAttach(ULONG number, ULONG, void*, ULONG) override {
    if (number >= m_message->attachments.size()) return MAPI_E_NOT_FOUND;
    m_message->attachments.erase(m_message->attachments.begin() + number);
    return S_OK;
  }
  // A snapshot of the recipient rows, in their order (ModifyRecipients matches rows
  // written back by position).
  HRESULT STDMETHODCALLTYPE GetRecipientTable(ULONG, IUnknown** table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = static_cast<IMAPITable*>(makeObject<RowsTable>(m_message->recipients).detach());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ModifyRecipients(ULONG flags, ADRLIST* mods) override {
    if (!mods) return MAPI_E_INVALID_PARAMETER;
    std::vector<PropMap> rows;
    for (ULONG i = 0; i < mods->cEntries; ++i) {
      PropMap row;
      const ADRENTRY& e = mods->aEntries[i];
      for (ULONG k = 0; k < e.cValues; ++k) {
        StoredProp stored;
        if (storedFromPropValue(e.rgPropVals[k], stored))
          row[propId(e.rgPropVals[k].ulPropTag)] = std::move(stored);
      }
      rows.push_back(std::move(row));
    }
    if (flags & MODRECIP_ADD) {
      m_message->recipients.insert(m_message->recipients.end(), rows.begin(), rows.end());
    } else if (flags & MODRECIP_MODIFY) {
      // Rows are matched by position, as a table read and written back gives them.
      for (size_t i = 0; i < rows.size() && i < m_message->recipients.size(); ++i)
        m_message->recipients[i] = rows[i];
    } else if (flags == 0) {
      m_message->recipients = rows;
    } else {
      return MAPI_E_NO_SUPPORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SubmitMessage(ULONG) override {
    m_lastError.clear();
    try {
      submitStoredMessage(*m_store, *m_message, *m_session, Filing::Grouped);
      return S_OK;
    } catch (const std::exception& e) {
      m_lastError = utf8ToUtf16(e.what());
      return MAPI_E_CALL_FAILED;
    }
  }
  // Why the last submission failed (the relay's refusal, a time-out), so that the
  // caller can report it with the recipient.
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG flags, MAPIERROR** error) override {
    if (!error) return MAPI_E_INVALID_PARAMETER;
    *error = nullptr;
    if (!(flags & MAPI_UNICODE)) return MAPI_E_BAD_CHARWIDTH;
    if (m_lastError.empty()) return S_OK;
    try {
      auto* e = allocOn<MAPIERROR>(nullptr, sizeof(MAPIERROR));
      std::memset(e, 0, sizeof *e);
      auto* text = allocOn<WCHAR>(e, (m_lastError.size() + 1) * sizeof(WCHAR));
      std::memcpy(text, m_lastError.c_str(), (m_lastError.size() + 1) * sizeof(WCHAR));
      e->lpszError = text;
      *error = e;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE SetReadFlag(ULONG) override { return S_OK; }

 protected:
  PropMap& props() override { return m_message->props; }

 private:
  std::shared_ptr<StoredMessage> m_message;
  std::shared_ptr<SubmitSession> m_session;
  std::u16string m_lastError;
};

class FixedProps final : public PropObject<IMAPIProp> {
 public:
  FixedProps(std::shared_ptr<MessageStore> store, PropMap props)
      : PropObject(std::move(store)), m_props(std::move(props)) {}
  HRESULT STDMETHODCALLTYPE SaveChanges(ULONG) override {
    try {
      m_store->flushFiled();
      return S_OK;
    } catch (const std::exception&) {
      return MAPI_E_CALL_FAILED;
    }
  }

 protected:
  PropMap& props() override { return m_props; }

 private:
  PropMap m_props;
};

}  // namespace

ComPtr<IMAPIProp> makeMapiProps(std::shared_ptr<MessageStore> store, PropMap props) {
  return makeObject<FixedProps>(std::move(store), std::move(props));
}

void submitStoredMessage(MessageStore& store, StoredMessage& message, SubmitSession& session,
                         Filing filing) {
  const OutgoingMessage outgoing = outgoingFrom(message, session.self());
  // The relay takes the envelope while the text is made, and the text while the Sent
  // Items copy is made; a message whose text or copy cannot be made is abandoned
  // before its text ends.
  SubmitSession::Delivery delivery = session.begin(outgoing, store.outboxPath());
  const std::string mime = buildMime(outgoing);
  delivery.stage(mime);
  const auto send = [&] { delivery.send(); };
  if (boolProp(message.props, PR_DELETE_AFTER_SUBMIT)) {
    send();
    store.remove(message);
  } else {
    store.moveAfter(message, u"Sent Items", send, filing);
  }
}

HRESULT copyPropValue(ULONG tag, const StoredProp* stored, void* parent, SPropValue& out) {
  std::memset(&out, 0, sizeof out);
  ULONG type = propType(tag);
  if (stored && type == PT_UNSPECIFIED) type = stored->type;
  const bool textual = stored && std::holds_alternative<std::u16string>(stored->value);
  const bool fits =
      stored && ((type == PT_LONG && std::holds_alternative<int32_t>(stored->value)) ||
                 (type == PT_BOOLEAN && std::holds_alternative<bool>(stored->value)) ||
                 ((type == PT_UNICODE || type == PT_STRING8) && textual) ||
                 (type == PT_BINARY && std::holds_alternative<std::vector<BYTE>>(stored->value)));
  if (!fits) {
    out.ulPropTag = propTag(PT_ERROR, propId(tag));
    out.Value.err = MAPI_E_NOT_FOUND;
    return MAPI_W_ERRORS_RETURNED;
  }
  out.ulPropTag = propTag(type, propId(tag));
  switch (type) {
    case PT_LONG:
      out.Value.l = std::get<int32_t>(stored->value);
      break;
    case PT_BOOLEAN:
      out.Value.b = std::get<bool>(stored->value) ? 1 : 0;
      break;
    case PT_UNICODE: {
      const auto& text = std::get<std::u16string>(stored->value);
      auto* w = allocOn<WCHAR>(parent, (text.size() + 1) * sizeof(WCHAR));
      std::memcpy(w, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
      out.Value.lpszW = w;
      break;
    }
    case PT_STRING8: {
      const std::string text = wideToAnsi(std::get<std::u16string>(stored->value));
      auto* a = allocOn<char>(parent, text.size() + 1);
      std::memcpy(a, text.c_str(), text.size() + 1);
      out.Value.lpszA = a;
      break;
    }
    case PT_BINARY: {
      const auto& bytes = std::get<std::vector<BYTE>>(stored->value);
      auto* b = allocOn<BYTE>(parent, std::max<size_t>(1, bytes.size()));
      if (!bytes.empty()) std::memcpy(b, bytes.data(), bytes.size());
      out.Value.bin = {static_cast<ULONG>(bytes.size()), b};
      break;
    }
  }
  return S_OK;
}

bool storedFromPropValue(const SPropValue& v, StoredProp& out) {
  out.type = propType(v.ulPropTag);
  switch (out.type) {
    case PT_LONG:
      out.value = static_cast<int32_t>(v.Value.l);
      return true;
    case PT_BOOLEAN:
      out.value = v.Value.b != 0;
      return true;
    case PT_UNICODE:
      out.value = v.Value.lpszW ? std::u16string(v.Value.lpszW) : std::u16string();
      return true;
    case PT_STRING8:
      out.value = v.Value.lpszA ? ansiToWide(v.Value.lpszA) : std::u16string();
      return true;
    case PT_BINARY:
      out.value = v.Value.bin.lpb
                      ? std::vector<BYTE>(v.Value.bin.lpb, v.Value.bin.lpb + v.Value.bin.cb)
                      : std::vector<BYTE>();
      return true;
    default:
      return false;
  }
}

ComPtr<IMessage> makeMapiMessage(std::shared_ptr<MessageStore> store,
                                 std::shared_ptr<StoredMessage> message,
                                 std::shared_ptr<SubmitSession> session) {
  return makeObject<MapiMessage>(std::move(store), std::move(message), std::move(session));
}

}  // namespace qdx::mail
