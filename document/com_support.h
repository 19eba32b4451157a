// What the merge document's COM objects share: their messages (translated when
// raised), the error they raise, the one exception-to-HRESULT rule of the library
// (every failure is E_UNEXPECTED with the message as its description), the UTF-8
// form the mail-merge texts are stored in, and the base of their automation
// objects. One apartment thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/exception.h"
#include "platform/com/server/automation.h"
#include "platform/com/stream.h"
#include "shared/safe_script_object.h"
#include "typelibs/qdxdocw.h"

namespace qdx::doc {

class EQDXDocumentError : public qdx::Exception {
 public:
  using qdx::Exception::Exception;
};

// The user's-language text of an English message (ANSI).
std::string DocMessage(std::string_view english);
// Throws EQDXDocumentError with the translated message, formatted with args.
[[noreturn]] void RaiseDocError(std::string_view english,
                                std::initializer_list<FormatArg> args = {});

// Raises EQDXDocumentError naming the property unless date lies in the platform's
// calendar (the years 100 to 9999), which every date a property set stores must.
void CheckDateInRange(double date, std::string_view property);

// The stored form of the mail-merge texts: each UTF-16 code unit encoded on its own
// in one to three bytes, so unpaired surrogates survive too. Decoding also takes
// four-byte sequences; a byte that starts no valid sequence is read as a character
// of the ANSI code page, as text written by another program would be.
std::string WideToUtf8Units(std::u16string_view text);
std::u16string Utf8UnitsToWide(std::string_view text);

inline VARIANT_BOOL ToVariantBool(bool value) {
  return value ? VARIANT_TRUE : VARIANT_FALSE;
}
// The stream behind a VARIANT that is exactly VT_UNKNOWN and answers IStream.
ComPtr<IStream> StreamOfVariant(const VARIANT& value);

// The base of the library's automation objects: type information from QDXDocW and
// the library's error rule. Classes with a class factory (Safe = true) also answer
// IObjectSafety, forwarding its calls to a script-safety companion set safe for
// untrusted callers and data, and name their ProgID as the source of their errors.
template <typename Derived, typename Iface, bool Safe = false, typename... Extra>
class TDocAutoObject : public TSafeScriptAutoObject<Derived, Iface, Safe, Extra...> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return docw::typeLibrary(); }
  // The library's rule: callers look only at the text.
  using ErrorPolicy = EveryFailureIs<E_UNEXPECTED>;
};

}  // namespace qdx::doc
