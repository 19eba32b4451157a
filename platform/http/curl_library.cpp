#include "platform/http/curl_library.h"

#include "platform/win/library_loader.h"

namespace qdx::libcurl {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";
constexpr const char* kKind = "network library";

struct Calls {
  decltype(&::curl_global_init) globalInit;
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_perform) easyPerform;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;
  SetoptCall easySetopt;
  GetinfoCall easyGetinfo;
};

template <class Function>
void bind(Function& call, const char* entry) {
  call = loadLibraryFunction<Function>(kLibrary, entry, kKind);
}

// Loaded once; a failure is thrown to the caller and tried again by the next.
const Calls& calls() {
  static const Calls loaded = [] {
    Calls c{};
    bind(c.globalInit, "curl_global_init");
    bind(c.easyInit, "curl_easy_init");
    bind(c.easyCleanup, "curl_easy_cleanup");
    bind(c.easyPerform, "curl_easy_perform");
    bind(c.easyStrerror, "curl_easy_strerror");
    bind(c.slistAppend, "curl_slist_append");
    bind(c.slistFreeAll, "curl_slist_free_all");
    bind(c.easySetopt, "curl_easy_setopt");
    bind(c.easyGetinfo, "curl_easy_getinfo");
    return c;
  }();
  return loaded;
}

}  // namespace

CURLcode global_init(long flags) {
  return calls().globalInit(flags);
}
CURL* easy_init() {
  return calls().easyInit();
}
void easy_cleanup(CURL* handle) {
  calls().easyCleanup(handle);
}
CURLcode easy_perform(CURL* handle) {
  return calls().easyPerform(handle);
}
const char* easy_strerror(CURLcode code) {
  return calls().easyStrerror(code);
}
curl_slist* slist_append(curl_slist* list, const char* text) {
  return calls().slistAppend(list, text);
}
void slist_free_all(curl_slist* list) {
  calls().slistFreeAll(list);
}
SetoptCall setoptCall() {
  return calls().easySetopt;
}
GetinfoCall getinfoCall() {
  return calls().easyGetinfo;
}

}  // namespace qdx::libcurl
