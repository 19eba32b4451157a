#include "ui/framework/mapi_errors.h"

#include <algorithm>

#include "platform/mail/mapi.h"
#include "shared/mapi_loader.h"

namespace qdx {
namespace {

constexpr HRESULT code(std::uint32_t value) {
  return static_cast<HRESULT>(value);
}

constexpr HRESULT kErrors[] = {
    code(0x80004002), code(0x80004005), code(0x80040102), code(0x80040103), code(0x80040105),
    code(0x80040106), code(0x80040107), code(0x80040108), code(0x80040109), code(0x8004010A),
    code(0x8004010B), code(0x8004010D), code(0x8004010E), code(0x8004010F), code(0x80040110),
    code(0x80040111), code(0x80040112), code(0x80040113), code(0x80040114), code(0x80040115),
    code(0x80040116), code(0x80040117), code(0x80040118), code(0x80040119), code(0x8004011A),
    code(0x8004011B), code(0x8004011C), code(0x8004011D), code(0x8004011E), code(0x8004011F),
    code(0x80040120), code(0x80040121), code(0x80040122), code(0x80040123), code(0x80040124),
    code(0x80040200), code(0x80040201), code(0x80040202), code(0x80040301), code(0x80040302),
    code(0x80040303), code(0x80040304), code(0x80040305), code(0x80040306), code(0x80040307),
    code(0x80040400), code(0x80040401), code(0x80040402), code(0x80040403), code(0x80040405),
    code(0x80040500), code(0x80040501), code(0x80040502), code(0x80040600), code(0x80040601),
    code(0x80040602), code(0x80040604), code(0x80040605), code(0x80040606), code(0x80040607),
    code(0x80040608), code(0x80040609), code(0x8004060A), code(0x8004060B), code(0x80040111),
    code(0x80040700), code(0x80070057), code(0x8007000E), code(0x80070005),
};

constexpr HRESULT kWarnings[] = {0x00040203, 0x00040380, 0x00040481,
                                 0x00040482, 0x00040580, 0x00040680};

template <std::size_t N>
bool listed(const HRESULT (&codes)[N], HRESULT hr) {
  return std::find(codes, codes + N, hr) != codes + N;
}

using FreeBufferFn = ULONG (*)(void*);

// Whether the object answers Iface; when it does, its last error for hr is asked through it.
template <class Iface>
bool askedThrough(IUnknown* object, HRESULT hr, mail::MAPIERROR** error, HRESULT& result) {
  ComPtr<Iface> source;
  if (FAILED(object->QueryInterface(Iface::iid, source.putVoid())) || !source) return false;
  result = source->GetLastError(hr, 0, error);
  return true;
}

}  // namespace

std::span<const HRESULT> MAPIErrorCodes() {
  return kErrors;
}

std::span<const HRESULT> MAPIWarningCodes() {
  return kWarnings;
}

bool IsMAPIError(HRESULT hr) {
  return FAILED(hr) && listed(kErrors, hr);
}

bool IsMAPIWarning(HRESULT hr) {
  return SUCCEEDED(hr) && listed(kWarnings, hr);
}

bool IsMAPIUserCancel(HRESULT hr) {
  return hr == MAPI_E_USER_CANCEL;
}

void GetMAPILastErrorText(HRESULT hr, IUnknown* mapiObject, std::string& text) {
  text.clear();
  if (!mapiObject) return;
  mail::MAPIERROR* error = nullptr;
  HRESULT result = S_OK;
  if (!askedThrough<mail::IMAPIControl>(mapiObject, hr, &error, result) &&
      !askedThrough<mail::IMAPIProp>(mapiObject, hr, &error, result) &&
      !askedThrough<mail::IMAPITable>(mapiObject, hr, &error, result) &&
      !askedThrough<mail::IProviderAdmin>(mapiObject, hr, &error, result))
    return;
  if (FAILED(result) || !error) return;
  // Asked without MAPI_UNICODE: the texts are 8-bit.
  if (error->lpszError) text = reinterpret_cast<const char*>(error->lpszError);
  // The record is the provider's allocation; without the provider's free routine it
  // cannot be given back, and is left to the provider.
  if (auto freeBuffer = reinterpret_cast<FreeBufferFn>(MapiEntryPoint("MAPIFreeBuffer")))
    freeBuffer(error);
}

}  // namespace qdx
