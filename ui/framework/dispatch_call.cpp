#include "ui/framework/dispatch_call.h"

#include <algorithm>

#include "platform/base/code_page.h"
#include "platform/com/bstr.h"
#include "platform/com/late_bound.h"
#include "platform/com/ole_error.h"

namespace qdx {

namespace {

constexpr std::size_t kMaxStringWriteBacks = 64;
constexpr char kUnsupported[] = "Variant method calls not supported";

// One empty BSTR shared by every call that passes an empty string by value.
BSTR sharedEmptyBstr() {
  static const BSTR empty = SysAllocStringLen(u"", 0);
  return empty;
}

bool isListedType(BYTE base) {
  return (base <= VT_UI8 && base != 15) || base == varStrArg || base == varUStrArg;
}

}  // namespace

DispArg DispArg::of(Variant v, BYTE type) {
  DispArg a;
  a.type = type;
  a.value = std::move(v);
  return a;
}
DispArg DispArg::ansiText(std::string s) {
  DispArg a;
  a.type = varStrArg;
  a.ansi = std::move(s);
  return a;
}
DispArg DispArg::wideText(std::u16string s) {
  DispArg a;
  a.type = varUStrArg;
  a.wide = std::move(s);
  return a;
}
DispArg DispArg::ansiRef(std::string* s) {
  DispArg a;
  a.type = varStrArg | varByRef;
  a.ref = s;
  return a;
}
DispArg DispArg::wideRef(std::u16string* s) {
  DispArg a;
  a.type = varUStrArg | varByRef;
  a.ref = s;
  return a;
}
DispArg DispArg::variantRef(VARIANT* v) {
  DispArg a;
  a.type = VT_VARIANT | varByRef;
  a.ref = v;
  return a;
}
DispArg DispArg::byRef(VARTYPE vt, void* variable) {
  DispArg a;
  a.type = static_cast<BYTE>(vt | varByRef);
  a.ref = variable;
  return a;
}

Variant DispatchInvoke(IDispatch* target, WORD kind, DISPID member, std::vector<DispArg>& args,
                       std::span<const DISPID> namedIds, VARTYPE resultType) {
  if (!target) throw EOleSysError(E_POINTER);
  for (const DispArg& a : args)
    if (!isListedType(a.type & ~varByRef)) throw EOleError(kUnsupported);
  if (namedIds.size() > args.size()) throw EOleSysError(E_INVALIDARG);

  // Packing: rgvarg holds the last argument first. Temporary BSTRs for strings are
  // owned here; the caller's variables are only borrowed.
  const std::size_t n = args.size();
  std::vector<VARIANT> packed(n);
  std::vector<Bstr> temporaries(n);
  struct WriteBack {
    std::size_t slot;
    DispArg* arg;
  };
  std::vector<WriteBack> writeBacks;
  for (std::size_t k = 0; k < n; ++k) {
    DispArg& a = args[k];
    VARIANT& v = packed[n - 1 - k];
    VariantInit(&v);
    const BYTE base = a.type & ~varByRef;
    if (a.type & varByRef) {
      if (base == varStrArg || base == varUStrArg) {
        // The callee may free and replace the text; the temporary owns whatever is left.
        BSTR* slot = temporaries[k].put();
        *slot = (base == varStrArg ? Bstr(ansiToWide(*static_cast<std::string*>(a.ref)))
                                   : Bstr(*static_cast<std::u16string*>(a.ref)))
                    .detach();
        v.vt = VT_BYREF | VT_BSTR;
        v.pbstrVal = slot;
        if (writeBacks.size() < kMaxStringWriteBacks) writeBacks.push_back({k, &a});
      } else {
        v.vt = static_cast<VARTYPE>(VT_BYREF | base);
        v.byref = a.ref;
      }
      continue;
    }
    switch (base) {
      case VT_EMPTY:
      case VT_NULL:
        v.vt = base;
        break;
      case VT_ERROR:
        v.vt = VT_ERROR;
        v.scode = DISP_E_PARAMNOTFOUND;
        break;
      case VT_BOOL:
        v.vt = VT_BOOL;
        v.boolVal = a.value.vt == VT_BOOL ? (a.value.boolVal ? VARIANT_TRUE : VARIANT_FALSE)
                                          : (a.value.llVal & 0xFF ? VARIANT_TRUE : VARIANT_FALSE);
        break;
      case VT_VARIANT:
        v = a.value;  // borrowed copy of the caller's variant for the call's length
        break;
      case varStrArg:
      case varUStrArg: {
        v.vt = VT_BSTR;
        const std::u16string text = base == varStrArg ? ansiToWide(a.ansi) : a.wide;
        if (text.empty()) {
          v.bstrVal = sharedEmptyBstr();
        } else {
          temporaries[k] = Bstr(text);
          v.bstrVal = temporaries[k].get();
        }
        break;
      }
      default:
        v = a.value;  // the value itself, borrowed
        v.vt = base;
        break;
    }
  }

  // Call kind and named arguments (ids in rgvarg order: last argument first).
  std::vector<DISPID> named(namedIds.rbegin(), namedIds.rend());
  WORD flags = kind;
  if (kind == DISPATCH_PROPERTYPUT) {
    if (n > 0 && (packed[0].vt == VT_DISPATCH || packed[0].vt == VT_UNKNOWN))
      flags = DISPATCH_PROPERTYPUTREF;
    named.insert(named.begin(), DISPID_PROPERTYPUT);
  } else if (kind == DISPATCH_METHOD && n == 0 && resultType != VT_EMPTY) {
    flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  }
  DISPPARAMS params{packed.empty() ? nullptr : packed.data(),
                    named.empty() ? nullptr : named.data(), static_cast<UINT>(n),
                    static_cast<UINT>(named.size())};
  Variant result;
  EXCEPINFO info{};
  const HRESULT hr = target->Invoke(member, IID_NULL, 0, flags, &params,
                                    resultType == VT_EMPTY ? nullptr : &result, &info, nullptr);
  if (hr != S_OK) {
    // Any code but S_OK fails the call, as the framework's callers expect.
    const ComError error = errorFromInvoke(hr, info);
    if (hr != DISP_E_EXCEPTION) throw EOleSysError(hr);
    throw EOleException(error.description(), error.hr(), error.source(), error.helpFile(),
                        static_cast<int>(error.helpContext()));
  }
  for (const WriteBack& w : writeBacks) {
    const VARIANT& v = packed[n - 1 - w.slot];
    const std::u16string text = Bstr::copyOf(*v.pbstrVal).str();
    if ((w.arg->type & ~varByRef) == varStrArg)
      *static_cast<std::string*>(w.arg->ref) = wideToAnsi(text);
    else
      *static_cast<std::u16string*>(w.arg->ref) = text;
  }
  if (resultType == VT_EMPTY || resultType == VT_VARIANT) return result;
  Variant converted;
  const HRESULT conversion = VariantChangeType(&converted, &result, 0, resultType);
  if (FAILED(conversion)) throw EOleSysError(conversion);
  return converted;
}

}  // namespace qdx
