// The "?method=ReleaseTemplate" method of the mail-merge page: a form-encoded POST of
// PluginId and SecCodeIds (comma-separated security codes) that makes the template's
// released copies match the list, in one transaction. One call per request thread.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/webserver/mail_merge_server.h"

namespace qdx::webserver {

// A request the server will not carry out; its status goes back with the reason as the
// status text.
class ReleaseRefused : public std::runtime_error {
 public:
  ReleaseRefused(int status, const std::string& reason)
      : std::runtime_error(reason), Status(status) {}
  int Status;
};

// The fields of an application/x-www-form-urlencoded body; "+" is a blank and "%xx" a
// byte. A malformed escape is refused.
std::map<std::string, std::string> DecodeFormBody(std::string_view body);

// Per listed code a released copy of the template (a PLUGIN row with BASEDON the
// template, USERID the code, RELEASED "T", its data and attachments copied): existing
// copies are refreshed, copies of codes no longer listed removed, and the template is
// marked released while it has copies. Only the template's owner (the session's user
// or that user's default security code) may release it. clientGone is asked just
// before the commit: a client that has given up keeps the database as it was.
void ReleaseTemplate(std::string_view body, const ServerOptions& options,
                     const std::function<bool()>& clientGone = {});

}  // namespace qdx::webserver
