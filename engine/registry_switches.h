// The engine's switches under HKCU "Software\Quendrel\MailMerge", which a user or an
// administrator sets to change how jobs run. A missing key or a value of another type
// than the one asked for reads as the default. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx::engine {

bool RegistryValueExists(std::u16string_view name);
bool ReadRegistryBool(std::u16string_view name, bool fallback);
int ReadRegistryInteger(std::u16string_view name, int fallback);
std::u16string ReadRegistryString(std::u16string_view name);

}  // namespace qdx::engine
