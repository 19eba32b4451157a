// Cookies the host hands to the libraries (its web login) and the cookies of a server
// response, with the writer of the two request headers that forward them to the CRM web
// server. A TCookies object belongs to one thread (each request works on its own copy);
// AddCookies may run on any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

struct TCookie {
  WideString Name;
  WideString Value;
};

class TCookies {
 public:
  TCookie& Add();
  TCookie& Add(WideString name, WideString value);
  TCookie& GetItem(std::size_t index) { return m_items.at(index); }
  const TCookie& GetItem(std::size_t index) const { return m_items.at(index); }
  std::size_t Count() const { return m_items.size(); }
  void Clear() { m_items.clear(); }
  // The value of the first cookie of that name (case ignored); empty when none.
  WideString GetValue(WideStringView name) const;

 private:
  std::vector<TCookie> m_items;
};

// Cookies of the "Set-Cookie:" lines of a response header block (prefix case ignored);
// attributes after the first ';' are dropped, other headers ignored.
TCookies ParseSetCookieHeaders(WideStringView headerBlock);

inline constexpr char kRequestHeader[] = "X-Torvale-Quendrel-Request";
inline constexpr char kRequestHeaderValue[] = "Torvale Quendrel Mail Merge";
inline constexpr char kCookiesHeader[] = "X-Torvale-Quendrel-Cookies";

// "ASP.NET_SessionId", ".QDXAUTH", "qdxweb", ".LOGON_USER" (case ignored) or a name
// beginning with exactly "X-UserName:".
bool IsForwardedCookieName(std::string_view ansiName);

// Sets one request header (the XMLHTTP request's setRequestHeader).
using RequestHeaderSetter = std::function<void(const std::string& name, const std::string& value)>;
// Unscrambles an ANSI text with the cookie key; throws when the text is not a
// scrambled form.
using CookieUnscrambler = std::function<std::string(std::string_view scrambled)>;

// Sets "X-Torvale-Quendrel-Request" and "X-Torvale-Quendrel-Cookies" from the forwarded
// cookies ("name=value;" each, values unscrambled); nothing at all for an empty
// collection. A value that cannot be unscrambled is sent as it is; a cookie whose name
// or value holds CR, LF or NUL is left out, so it can never end the header. Cookie
// values are never written anywhere else. Serialised across threads.
void AddCookies(const TCookies& cookies, const RequestHeaderSetter& setRequestHeader,
                const CookieUnscrambler& unscramble);
// The same with the string scrambler and the cookie key setting.
void AddCookies(const TCookies& cookies, const RequestHeaderSetter& setRequestHeader);

}  // namespace qdx
