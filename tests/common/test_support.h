// Helpers for tests: the private QDX_ROOT tree every test process runs in, and
// paths of the build's programs and libraries. Test thread only.
#pragma once

#include <filesystem>
#include <string>

namespace qdx::test {

// The temporary tree that QDX_ROOT points at for this test process.
std::filesystem::path rootDir();
// A fresh, empty folder under rootDir().
std::filesystem::path makeTempDir(const std::string& hint = "t");
// build/bin and build/lib of the build under test.
std::filesystem::path binDir();
std::filesystem::path libDir();
// Whole-file helpers.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// Runs a shell command, returns its exit status and (optionally) its standard output.
int runCommand(const std::string& command, std::string* output = nullptr);

}  // namespace qdx::test
