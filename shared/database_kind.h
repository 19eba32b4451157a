// The kind of the CRM database (Oracle or any other), which decides how group and
// join SQL is written. It is learned from the data provider's name alone: over HTTP
// the server answers that name; natively the database's own connection information
// is read, unscrambled and everything but the provider dropped, since the rest holds
// credentials. Pure functions (the scrambler reads its key setting); any thread.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace qdx {

inline constexpr int kDatabaseUnknown = 0;
inline constexpr int kDatabaseOther = 1;
inline constexpr int kDatabaseOracle = 2;

// The question and its tag: over HTTP the provider's name, natively the scrambled
// connection information.
inline constexpr std::int32_t kProviderNameTag = 1001;
inline constexpr char16_t kProviderNameSQL[] = u"call qdx_GetProviderName";
inline constexpr char16_t kNativeConnInfoSQL[] = u"call qdx_GetNativeConnInfo";

inline const char16_t* ProviderQuestion(bool http) {
  return http ? kProviderNameSQL : kNativeConnInfoSQL;
}

// Why connection information that unscrambles to no "name=value" text cannot be
// read: it was scrambled with another key than the one in force.
inline constexpr char kUnreadableConnInfo[] =
    "The CRM database's stored connection information cannot be read with the scrambler key "
    "in force (the value ScramblerDefaultKey under HKLM\\Software\\Quendrel\\MailMerge): it "
    "was scrambled with another key";

// The PROVIDER value of scrambled connection information, as written; empty when it
// names none. A text that is not the scrambler's output raises EConvertError; one
// that unscrambles to no connection information raises Exception(kUnreadableConnInfo).
WideString ProviderOfNativeConnInfo(WideStringView scrambled);
// The provider named by the answer to ProviderQuestion(http).
WideString ProviderOfAnswer(WideStringView answer, bool http);
// kDatabaseOracle for Oracle's providers, kDatabaseOther for any other, and
// kDatabaseUnknown for none.
int DatabaseKindOfProvider(WideStringView provider);

}  // namespace qdx
