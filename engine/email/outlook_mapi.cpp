#include "engine/email/outlook_mapi.h"

#include <cstring>
#include <string>

#include "engine/email/body_conversion.h"
#include "platform/base/code_page.h"
#include "platform/com/memory_stream.h"
#include "shared/mapi_loader.h"

namespace qdx {

using namespace qdx::mail;

namespace {

using WrapCompressedRTFStreamFn = HRESULT (*)(IStream*, ULONG, IStream**);
using MAPIAllocateBufferFn = LONG (*)(ULONG, void**);
using FreePadrlistFn = void (*)(ADRLIST*);
using MAPIAllocateMoreFn = LONG (*)(ULONG, void*, void**);

constexpr ULONG kWrapFlags = 2;

// A property opened as a stream and read whole; nullopt when it cannot be.
std::optional<std::vector<BYTE>> readPropertyStream(IMessage* message, ULONG tag) {
  ComPtr<IUnknown> unknown;
  if (FAILED(message->OpenProperty(tag, &IStream::iid, 0, 0, unknown.put())) || !unknown)
    return std::nullopt;
  ComPtr<IStream> stream;
  if (FAILED(unknown->QueryInterface(IStream::iid, stream.putVoid()))) return std::nullopt;
  return readAllBytes(stream.get());
}

// The uncompressed RTF of the message, 8-bit, trailing zero characters dropped.
std::string compressedRtf(IMessage* message) {
  const auto wrap =
      reinterpret_cast<WrapCompressedRTFStreamFn>(MapiEntryPoint("WrapCompressedRTFStream"));
  if (!wrap) return {};
  const auto compressed = readPropertyStream(message, PR_RTF_COMPRESSED);
  if (!compressed) return {};
  ComPtr<IStream> rtf;
  if (FAILED(wrap(createMemoryStream(*compressed).get(), kWrapFlags, rtf.put())) || !rtf) return {};
  const auto bytes = readAllBytes(rtf.get());
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

void SetPublicNamedProperty(IMessage* message, WideStringView name, const Variant& value) {
  MapiInitialization mapi;
  if (!message) return;
  WideString text(name);
  GUID set = PS_PUBLIC_STRINGS;
  MAPINAMEID id{&set, MNID_STRING, {}};
  id.Kind.lpwstrName = text.data();
  MAPINAMEID* ids[] = {&id};
  SPropTagArray* tags = nullptr;
  const HRESULT hr = message->GetIDsFromNames(1, ids, MAPI_CREATE, &tags);
  const ULONG tag = tags ? tags->aulPropTag[0] : 0;
  FreeMapiBuffer(tags);
  if (FAILED(hr) || propType(tag) == PT_ERROR) return;
  SPropValue prop{};
  std::string ansi;
  switch (value.vt) {
    case VT_I2:
      prop.ulPropTag = propTag(PT_LONG, propId(tag));
      prop.Value.l = value.iVal;
      break;
    case VT_I4:
      prop.ulPropTag = propTag(PT_LONG, propId(tag));
      prop.Value.l = value.lVal;
      break;
    case VT_UI1:
      prop.ulPropTag = propTag(PT_LONG, propId(tag));
      prop.Value.l = value.bVal;
      break;
    case VT_BSTR:
      ansi = wideToAnsi(value.toString());
      prop.ulPropTag = propTag(PT_STRING8, propId(tag));
      prop.Value.lpszA = ansi.data();
      break;
    case VT_BOOL:
      prop.ulPropTag = propTag(PT_BOOLEAN, propId(tag));
      prop.Value.b = value.boolVal ? 1 : 0;
      break;
    default:
      return;
  }
  message->SetProps(1, &prop, nullptr);
}

void SetSentRepresenting(IMessage* message, IMAPISession* session) {
  if (!message || !session) return;
  MapiInitialization mapi;
  const auto allocate =
      reinterpret_cast<MAPIAllocateBufferFn>(MapiEntryPoint("MAPIAllocateBuffer"));
  const auto freeList = reinterpret_cast<FreePadrlistFn>(MapiEntryPoint("FreePadrlist"));
  if (!allocate || !freeList) return;
  // The name, and whether the sender is already complete. Texts are read and
  // written wide, so that a name beyond the code page still resolves.
  struct {
    ULONG cValues = 2;
    ULONG aulPropTag[2] = {PR_SENT_REPRESENTING_NAME, PR_SENT_REPRESENTING_ENTRYID};
  } wanted;
  ULONG count = 0;
  SPropValue* values = nullptr;
  message->GetProps(reinterpret_cast<SPropTagArray*>(&wanted), 0, &count, &values);
  WideString name;
  bool hasEntryId = false;
  if (values && count == 2) {
    if (propType(values[0].ulPropTag) == PT_UNICODE && values[0].Value.lpszW)
      name = values[0].Value.lpszW;
    hasEntryId = propType(values[1].ulPropTag) == PT_BINARY;
  }
  FreeMapiBuffer(values);
  if (name.empty() || hasEntryId) return;

  ComPtr<IAddrBook> book;
  if (FAILED(session->OpenAddressBook(0, nullptr, 0, book.put())) || !book) return;
  // A one-entry list holding only the display name; MAPI may replace its properties.
  void* block = nullptr;
  if (allocate(sizeof(ADRLIST), &block) != S_OK) return;
  auto* list = static_cast<ADRLIST*>(block);
  list->cEntries = 0;
  struct ListOwner {
    ADRLIST* list;
    FreePadrlistFn free;
    ~ListOwner() { free(list); }
  } owner{list, freeList};
  void* props = nullptr;
  if (allocate(sizeof(SPropValue), &props) != S_OK) return;
  auto* nameProp = static_cast<SPropValue*>(props);
  *nameProp = SPropValue{};
  nameProp->ulPropTag = PR_DISPLAY_NAME;
  list->aEntries[0] = ADRENTRY{0, 1, nameProp};
  list->cEntries = 1;
  void* text = nullptr;
  const auto more = reinterpret_cast<MAPIAllocateMoreFn>(MapiEntryPoint("MAPIAllocateMore"));
  const auto bytes = static_cast<ULONG>((name.size() + 1) * sizeof(WCHAR));
  if (!more || more(bytes, props, &text) != S_OK) return;
  std::memcpy(text, name.c_str(), bytes);
  nameProp->Value.lpszW = static_cast<WCHAR*>(text);
  if (FAILED(book->ResolveName(0, 0, nullptr, list))) return;

  const ADRENTRY& resolved = list->aEntries[0];
  const SPropValue* entryId = nullptr;
  for (ULONG i = 0; i < resolved.cValues; ++i)
    if (resolved.rgPropVals[i].ulPropTag == PR_ENTRYID) entryId = &resolved.rgPropVals[i];
  if (!entryId) return;
  ComPtr<IUnknown> opened;
  ULONG type = 0;
  ComPtr<IMAPIProp> entry;
  if (FAILED(book->OpenEntry(entryId->Value.bin.cb, entryId->Value.bin.lpb, nullptr,
                             MAPI_BEST_ACCESS, &type, opened.put())) ||
      !opened || FAILED(opened->QueryInterface(IMAPIProp::iid, entry.putVoid())))
    return;
  struct {
    ULONG cValues = 5;
    ULONG aulPropTag[5] = {PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_ENTRYID, PR_DISPLAY_NAME,
                           PR_SEARCH_KEY};
  } sender;
  SPropValue* found = nullptr;
  count = 0;
  const HRESULT hr = entry->GetProps(reinterpret_cast<SPropTagArray*>(&sender), 0, &count, &found);
  if (hr == S_OK && found && count == 5) {
    const ULONG targets[5] = {PR_SENT_REPRESENTING_ADDRTYPE, PR_SENT_REPRESENTING_EMAIL_ADDRESS,
                              PR_SENT_REPRESENTING_ENTRYID, PR_SENT_REPRESENTING_NAME,
                              PR_SENT_REPRESENTING_SEARCH_KEY};
    for (int i = 0; i < 5; ++i)
      found[i].ulPropTag = propTag(propType(found[i].ulPropTag), propId(targets[i]));
    if (SUCCEEDED(message->SetProps(5, found, nullptr))) message->SaveChanges(KEEP_OPEN_READWRITE);
  }
  FreeMapiBuffer(found);
}

WideString GetMessageBodyText(IMessage* message) {
  if (!message) return {};
  MapiInitialization mapi;
  WideString text;
  if (const std::string rtf = compressedRtf(message); !rtf.empty()) text = RTFToText(rtf);
  if (text.empty()) {
    if (const auto body = readPropertyStream(message, PR_BODY)) {
      for (size_t i = 0; i + 1 < body->size(); i += 2)
        text += static_cast<WCHAR>((*body)[i] | (*body)[i + 1] << 8);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
    }
  }
  if (text.empty()) {
    SPropTagArray tags{1, {PR_HTML}};
    ULONG count = 0;
    SPropValue* values = nullptr;
    if (message->GetProps(&tags, 0, &count, &values) == S_OK && count == 1 &&
        propType(values[0].ulPropTag) == PT_BINARY) {
      const std::string html(reinterpret_cast<const char*>(values[0].Value.bin.lpb),
                             values[0].Value.bin.cb);
      text = HTMLToText(html);
    }
    FreeMapiBuffer(values);
  }
  return text;
}

}  // namespace qdx
