// Secrets handed to a program through its environment (a password, a session): read
// once, then gone from the process, its environment block included. Start-up, before
// any thread reads the environment.
#pragma once

#include <string>

namespace qdx {

// The variable's value, removed from the process's variables and, when it came with
// the process, overwritten in the environment block itself, whose bytes
// /proc/PID/environ shows for the process's whole life. Empty when unset.
std::string takeEnvironmentSecret(const char* name);

}  // namespace qdx
