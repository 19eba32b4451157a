#include <exception>
#include <new>

#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/guarded.h"
#include "platform/com/object.h"

namespace {

class ErrorInfo final : public qdx::ComObject<IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_POINTER;
    *pGUID = m_guid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return give(m_source, out); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override { return give(m_description, out); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return give(m_helpFile, out); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* out) override {
    if (!out) return E_POINTER;
    *out = m_helpContext;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    m_guid = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return take(s, m_source); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return take(s, m_description); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return take(s, m_helpFile); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD c) override {
    m_helpContext = c;
    return S_OK;
  }

 private:
  static HRESULT give(const std::u16string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }
  static HRESULT take(LPOLESTR s, std::u16string& into) {
    try {
      into = s ? std::u16string(s) : std::u16string();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  GUID m_guid = GUID_NULL;
  std::u16string m_source, m_description, m_helpFile;
  DWORD m_helpContext = 0;
};

thread_local qdx::ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  try {
    *pperrinfo = qdx::makeObject<ErrorInfo>().detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    *pperrinfo = nullptr;
    return E_OUTOFMEMORY;
  }
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  t_errorInfo = perrinfo;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (dwReserved != 0 || !pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_errorInfo.detach();
  return *pperrinfo ? S_OK : S_FALSE;
}

}  // extern "C"

namespace qdx {

ComError::ComError(HRESULT hr, std::u16string description, std::u16string source,
                   std::u16string helpFile, DWORD helpContext)
    : std::runtime_error(utf16ToUtf8(description.empty() ? hresultMessage(hr) : description)),
      m_hr(hr),
      m_description(description.empty() ? hresultMessage(hr) : std::move(description)),
      m_source(std::move(source)),
      m_helpFile(std::move(helpFile)),
      m_helpContext(helpContext) {}

void throwComError(HRESULT hr) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    Bstr description, source, helpFile;
    DWORD context = 0;
    info->GetDescription(description.put());
    info->GetSource(source.put());
    info->GetHelpFile(helpFile.put());
    info->GetHelpContext(&context);
    throw ComError(hr, description.str(), source.str(), helpFile.str(), context);
  }
  throw ComError(hr);
}

HRESULT reportError(HRESULT hr, std::u16string_view description, std::u16string_view source,
                    REFIID iid, std::u16string_view helpFile, DWORD helpContext) noexcept {
  try {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return hr;
    std::u16string d(description), s(source), h(helpFile);
    create->SetGUID(iid);
    create->SetDescription(d.data());
    create->SetSource(s.data());
    create->SetHelpFile(h.data());
    create->SetHelpContext(helpContext);
    SetErrorInfo(0, create.query<IErrorInfo>().get());
  } catch (...) {
    // Out of memory while describing an error: the HRESULT alone still tells the caller.
  }
  return hr;
}

HRESULT handleException(std::u16string_view source, REFIID iid, HRESULT fallback) noexcept {
  try {
    throw;
  } catch (const ComError& e) {
    return reportError(e.hr(), e.description(), e.source().empty() ? source : e.source(), iid,
                       e.helpFile(), e.helpContext());
  } catch (const std::bad_alloc&) {
    return reportError(E_OUTOFMEMORY, hresultMessage(E_OUTOFMEMORY), source, iid);
  } catch (const std::exception& e) {
    return reportError(fallback, utf8ToUtf16(e.what()), source, iid);
  } catch (...) {
    return reportError(fallback, hresultMessage(fallback), source, iid);
  }
}

std::u16string exceptionText(HRESULT fallback) noexcept {
  try {
    try {
      throw;
    } catch (const Exception& e) {
      return ansiToWide(e.message());
    } catch (const ComError& e) {
      return e.description();
    } catch (const std::exception& e) {
      return utf8ToUtf16(e.what());
    } catch (...) {
      return hresultMessage(fallback);
    }
  } catch (...) {
    return {};  // out of memory while copying the text: the HRESULT alone must do
  }
}

}  // namespace qdx
