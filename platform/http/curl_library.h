// The calls the platform makes of libcurl (requests, SMTP submission), through the
// library loaded on their first use: a program that never makes a request or sends a
// message never maps libcurl and the TLS and directory libraries under it. Each call
// throws ComError (CO_E_DLLNOTFOUND) when the library cannot be loaded. Any thread,
// with libcurl's own rules for a handle.
#pragma once

#include <curl/curl.h>

namespace qdx::libcurl {

CURLcode global_init(long flags);
CURL* easy_init();
void easy_cleanup(CURL* handle);
void easy_reset(CURL* handle);
CURLcode easy_perform(CURL* handle);
const char* easy_strerror(CURLcode code);
curl_slist* slist_append(curl_slist* list, const char* text);
void slist_free_all(curl_slist* list);

// libcurl's two calls that take a value of the option's own type.
using SetoptCall = CURLcode (*)(CURL*, CURLoption, ...);
using GetinfoCall = CURLcode (*)(CURL*, CURLINFO, ...);
SetoptCall setoptCall();
GetinfoCall getinfoCall();

template <class Value>
CURLcode easy_setopt(CURL* handle, CURLoption option, Value value) {
  return setoptCall()(handle, option, value);
}
template <class Value>
CURLcode easy_getinfo(CURL* handle, CURLINFO info, Value value) {
  return getinfoCall()(handle, info, value);
}

}  // namespace qdx::libcurl
