#include "host/webserver/page_server.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/webserver/deadline_server.h"

namespace qdx::webserver {

void ServePages(const std::string& address, int port, const std::string& folder,
                void (*onListening)(const std::string& address, int port)) {
  if (!std::filesystem::is_directory(folder)) throw std::runtime_error("no pages folder " + folder);
  httplib::Server server;
  // The mount refuses paths that climb out of the folder.
  if (!server.set_mount_point("/pages", folder))
    throw std::runtime_error("cannot serve the folder " + folder);
  server.Get(R"(/echo(/.*)?)", [](const httplib::Request& request, httplib::Response& response) {
    std::string text;
    for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
    response.set_header("Cache-Control", "no-store");
    response.set_content(text, "text/plain; charset=utf-8");
  });
  // Not httplib's own options, which let a second server share the port.
  server.set_socket_options(SetListenerOptions);
  const int bound = port == 0 ? server.bind_to_any_port(address)
                              : (server.bind_to_port(address, port) ? port : -1);
  if (bound <= 0)
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) +
                             " (another process listens on the port already?)");
  onListening(address, bound);
  server.listen_after_bind();
}

}  // namespace qdx::webserver
