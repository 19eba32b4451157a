#include "platform/http/curl_library.h"

#include "platform/win/library_loader.h"

namespace qdx::libcurl {

namespace {

struct Calls {
  decltype(&::curl_global_init) globalInit;
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_reset) easyReset;
  decltype(&::curl_easy_perform) easyPerform;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;
  SetoptCall easySetopt;
  GetinfoCall easyGetinfo;
};

// Loaded once; a failure is thrown to the caller and tried again by the next.
const Calls& calls() {
  static const Calls loaded = [] {
    const LibraryEntries library("libcurl.so.4", "network library");
    Calls c{};
    library.bind(c.globalInit, "curl_global_init");
    library.bind(c.easyInit, "curl_easy_init");
    library.bind(c.easyCleanup, "curl_easy_cleanup");
    library.bind(c.easyReset, "curl_easy_reset");
    library.bind(c.easyPerform, "curl_easy_perform");
    library.bind(c.easyStrerror, "curl_easy_strerror");
    library.bind(c.slistAppend, "curl_slist_append");
    library.bind(c.slistFreeAll, "curl_slist_free_all");
    library.bind(c.easySetopt, "curl_easy_setopt");
    library.bind(c.easyGetinfo, "curl_easy_getinfo");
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
void easy_reset(CURL* handle) {
  calls().easyReset(handle);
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
