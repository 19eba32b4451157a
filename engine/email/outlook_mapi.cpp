#include "engine/email/outlook_mapi.h"

#include <string>

#include "engine/email/body_conversion.h"
#include "platform/base/code_page.h"
#include "platform/com/memory_stream.h"
#include "shared/mapi_loader.h"

namespace qdx {

using namespace qdx::mail;

namespace {

using MAPIInitializeFn = HRESULT (*)(void*);
using MAPIUninitializeFn = void (*)();
using MAPIFreeBufferFn = ULONG (*)(void*);
using WrapCompressedRTFStreamFn = HRESULT (*)(IStream*, ULONG, IStream**);

constexpr ULONG kEditorHTML = 2, kEditorPlainText = 1;
constexpr LONG kMimeTextAndHtml = 0x160000;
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

void setLongs(IMessage* message, std::initializer_list<std::pair<ULONG, LONG>> values) {
  std::vector<SPropValue> props;
  for (const auto& [tag, value] : values) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.l = value;
    props.push_back(v);
  }
  message->SetProps(static_cast<ULONG>(props.size()), props.data(), nullptr);
}

}  // namespace

MapiInitialization::MapiInitialization() {
  const auto init = reinterpret_cast<MAPIInitializeFn>(MapiEntryPoint("MAPIInitialize"));
  m_ok = init && !MapiBitnessMismatch() && SUCCEEDED(init(nullptr));
}

MapiInitialization::~MapiInitialization() {
  if (!m_ok) return;
  if (const auto done = reinterpret_cast<MAPIUninitializeFn>(MapiEntryPoint("MAPIUninitialize")))
    done();
}

void FreeMapiBuffer(void* buffer) {
  if (const auto free = reinterpret_cast<MAPIFreeBufferFn>(MapiEntryPoint("MAPIFreeBuffer")))
    free(buffer);
}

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

void SetHTMLEditorFormat(IMessage* message) {
  if (message)
    setLongs(message, {{PR_MSG_EDITOR_FORMAT, kEditorHTML},
                       {PR_INETMAIL_OVERRIDE_FORMAT, kMimeTextAndHtml}});
}

void SetPlainTextEditorFormat(IMessage* message) {
  if (message) setLongs(message, {{PR_MSG_EDITOR_FORMAT, kEditorPlainText}});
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
