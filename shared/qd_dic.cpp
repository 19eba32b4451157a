#include "shared/qd_dic.h"

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"

namespace qdx {

void TQDDic::SetFileName(WideString fileName) {
  if (fileName == m_fileName) return;
  m_fileName = std::move(fileName);
  m_dictionary.reset();
}

bool TQDDic::Open() {
  m_dictionary.reset();
  if (m_fileName.empty()) return false;
  try {
    m_dictionary = Dictionary::load(utf16ToUtf8(m_fileName));
  } catch (const DictionaryError&) {
    // A dictionary that does not open turns translation off; no error is shown.
    return false;
  }
  return true;
}

std::string TQDDic::Translate(std::string_view text) {
  if (text.empty()) return {};
  const WideString wide = ansiToWide(text);
  if (m_dictionary) {
    if (const auto* found = m_dictionary->find(wide)) return wideToAnsi(*found);
  }
  if (!LogMissing) return std::string(text);
  AddMissing(std::string(text));
  return "@" + std::string(text) + "@";
}

WideString TQDDic::TranslateWide(WideStringView text) {
  if (text.empty()) return {};
  if (m_dictionary) {
    if (const auto* found = m_dictionary->find(text)) return *found;
  }
  if (!LogMissing) return WideString(text);
  AddMissing(wideToAnsi(text));
  return u"@" + WideString(text) + u"@";
}

std::optional<std::set<std::string>> TQDDic::MissingList() const {
  std::lock_guard lock(m_missingMutex);
  return m_missing;
}

void TQDDic::AddMissing(const std::string& text) {
  std::lock_guard lock(m_missingMutex);
  if (!m_missing) m_missing.emplace();
  m_missing->insert(text);
}

std::string TTestDictionary::Translate(std::string_view text) {
  if (text.empty()) return {};
  return pseudoTranslate(text, m_alternateCase, m_prefix);
}

WideString TTestDictionary::TranslateWide(WideStringView text) {
  if (text.empty()) return {};
  return ansiToWide(pseudoTranslate(wideToAnsi(text), m_alternateCase, m_prefix));
}

}  // namespace qdx
