#include "host/client/host_command.h"

#include <algorithm>

#include "platform/base/unicode.h"

namespace qdx::host {

bool ParsedArgs::has(std::string_view name) const {
  return std::any_of(m_options.begin(), m_options.end(),
                     [name](const auto& option) { return option.first == name; });
}

std::vector<std::string> ParsedArgs::values(std::string_view name) const {
  for (auto it = m_options.rbegin(); it != m_options.rend(); ++it)
    if (it->first == name) return it->second;
  return {};
}

std::string ParsedArgs::value(std::string_view name, std::string fallback) const {
  const std::vector<std::string> given = values(name);
  return given.empty() ? fallback : given.front();
}

ParsedArgs parseArgs(std::span<const std::string> args, std::span<const CommandOption> options) {
  ParsedArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      parsed.m_operands.push_back(a);
      continue;
    }
    const auto known = std::find_if(options.begin(), options.end(),
                                    [&a](const CommandOption& o) { return a == o.name; });
    if (known == options.end()) throw UsageError{"unknown option '" + a + "'"};
    const std::string_view placeholder = known->value ? known->value : "";
    const std::size_t count =
        placeholder.empty() ? 0 : 1 + std::count(placeholder.begin(), placeholder.end(), ' ');
    if (i + count >= args.size())
      throw UsageError{a + " needs " + (count > 1 ? "values" : "a value") + " (" +
                       std::string(placeholder) + ")"};
    parsed.m_options.emplace_back(
        a, std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    args.begin() + static_cast<std::ptrdiff_t>(i + count) + 1));
    i += count;
  }
  return parsed;
}

namespace {

// Text in lines of at most 80 characters, broken between words.
void printWrapped(FILE* out, std::string_view text) {
  constexpr std::size_t kWidth = 80;
  while (text.size() > kWidth) {
    std::size_t cut = text.rfind(' ', kWidth);
    if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
    if (cut == std::string_view::npos) break;
    std::fprintf(out, "%.*s\n", static_cast<int>(cut), text.data());
    text.remove_prefix(cut + 1);
  }
  std::fprintf(out, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace

void printCommandHelp(FILE* out, const std::string& prefix, const char* usage, const char* summary,
                      std::span<const CommandOption> options) {
  std::fprintf(out, "usage: %s%s%s\n", prefix.c_str(), *usage ? " " : "", usage);
  if (summary && *summary) printWrapped(out, summary);
  if (options.empty()) return;
  std::fprintf(out, "options:\n");
  std::size_t width = 0;
  const auto shown = [](const CommandOption& o) {
    return std::string(o.name) + (o.value ? std::string(" ") + o.value : std::string());
  };
  for (const CommandOption& o : options) width = std::max(width, shown(o).size());
  for (const CommandOption& o : options)
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), shown(o).c_str(), o.help);
}

std::string printable(std::u16string_view text) {
  return utf16ToUtf8(escapeControlCharacters(text, ControlEscape::Hex));
}

std::string printable(std::string_view utf8) {
  return printable(utf8ToUtf16(utf8));
}

bool asksHelp(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace qdx::host
