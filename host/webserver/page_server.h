// The web server's static pages for the browser's tests and demos: files of one folder
// under /pages/ (nothing outside it), and /echo, which answers with the request's
// headers as text. Serves until the process ends.
#pragma once

#include <string>

namespace qdx::webserver {

// Binds address:port (0: any free port), calls onListening with the port, then serves.
// std::runtime_error when the folder is missing or the port cannot be bound.
void ServePages(const std::string& address, int port, const std::string& folder,
                void (*onListening)(const std::string& address, int port));

}  // namespace qdx::webserver
