#include "shared/email_util.h"

#include <string>
#include <vector>

#include "shared/address_text.h"

namespace qdx {

namespace {

constexpr std::string_view kAllowedSymbols = ".!#$%&*+-/=?^_{|}~`'";
constexpr size_t kMaxLocalPart = 64;
constexpr size_t kMinDomain = 3;
constexpr size_t kMaxDomain = 256;
constexpr size_t kMaxLastLabel = 64;
constexpr size_t kMinAddress = 5;

bool isAllowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kAllowedSymbols.find(c) != std::string_view::npos;
}

bool hasLooseOrDoubledPoint(std::string_view part) {
  return part.empty() || part.front() == '.' || part.back() == '.' ||
         part.find("..") != std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(at, start);
    parts.push_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

bool IsValidEmailAddress(std::string_view address) {
  if (TrimBlanks(address).empty()) return false;
  return CheckEmailAddressSyntax(address);
}

bool CheckEmailAddressSyntax(std::string_view address) {
  const std::string trimmed = TrimBlanks(address);
  if (trimmed.empty() || address.find('@') == std::string_view::npos ||
      address.find('.') == std::string_view::npos || address.size() < kMinAddress)
    return false;
  if (trimmed.front() == '.' || trimmed.find("..") != std::string::npos) return false;
  const auto parts = split(trimmed, '@');
  if (parts.size() != 2) return false;
  const std::string_view local = parts[0];
  const std::string_view domain = parts[1];
  for (char c : local)
    if (!isAllowed(c)) return false;
  for (char c : domain)
    if (!isAllowed(c)) return false;
  if (local.empty() || local.size() > kMaxLocalPart || domain.size() < kMinDomain ||
      domain.size() > kMaxDomain)
    return false;
  if (hasLooseOrDoubledPoint(local) || hasLooseOrDoubledPoint(domain)) return false;
  const auto labels = split(domain, '.');
  if (labels.size() < 2) return false;
  for (std::string_view label : labels)
    if (!label.empty() && (label.front() == '-' || label.back() == '-')) return false;
  return labels.back().size() <= kMaxLastLabel;
}

}  // namespace qdx
