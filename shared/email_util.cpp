#include "shared/email_util.h"

#include <string>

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

}  // namespace

bool IsValidEmailAddress(std::string_view address) {
  if (TrimBlanksView(address).empty()) return false;
  return CheckEmailAddressSyntax(address);
}

bool CheckEmailAddressSyntax(std::string_view address) {
  // Checked in place: a merge checks every recipient's address.
  const std::string_view trimmed = TrimBlanksView(address);
  if (trimmed.empty() || address.find('@') == std::string_view::npos ||
      address.find('.') == std::string_view::npos || address.size() < kMinAddress)
    return false;
  if (trimmed.front() == '.' || trimmed.find("..") != std::string_view::npos) return false;
  const size_t at = trimmed.find('@');
  if (at == std::string_view::npos || trimmed.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view local = trimmed.substr(0, at);
  const std::string_view domain = trimmed.substr(at + 1);
  for (char c : local)
    if (!isAllowed(c)) return false;
  for (char c : domain)
    if (!isAllowed(c)) return false;
  if (local.empty() || local.size() > kMaxLocalPart || domain.size() < kMinDomain ||
      domain.size() > kMaxDomain)
    return false;
  if (hasLooseOrDoubledPoint(local) || hasLooseOrDoubledPoint(domain)) return false;
  const size_t lastPoint = domain.rfind('.');
  if (lastPoint == std::string_view::npos) return false;  // one label only
  for (size_t start = 0; start <= domain.size();) {
    size_t end = domain.find('.', start);
    if (end == std::string_view::npos) end = domain.size();
    const std::string_view label = domain.substr(start, end - start);
    if (!label.empty() && (label.front() == '-' || label.back() == '-')) return false;
    start = end + 1;
  }
  return domain.size() - lastPoint - 1 <= kMaxLastLabel;
}

}  // namespace qdx
