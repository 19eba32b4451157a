// The translation dictionaries a library's translator uses: TQDDic over a compiled
// dictionary file (platform/i18n), which can log the texts it lacks, and the test
// dictionary that pseudo-translates every text. Set up on the library's loading
// thread; Translate may then be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/base/types.h"
#include "platform/i18n/dictionary.h"

namespace qdx {

class TTranslationDictionary {
 public:
  virtual ~TTranslationDictionary() = default;
  virtual bool Open() = 0;
  virtual bool IsOpen() const = 0;
  // ANSI text in, ANSI text out; an empty text stays empty.
  virtual std::string Translate(std::string_view text) = 0;
  // The same for wide text (forms).
  virtual WideString TranslateWide(WideStringView text) = 0;
};

class TQDDic : public TTranslationDictionary {
 public:
  TQDDic() = default;

  const WideString& FileName() const { return m_fileName; }
  // A new file closes the dictionary; the next Open reads it.
  void SetFileName(WideString fileName);
  // Reads the file; false (and closed) when there is none or it is corrupt.
  bool Open() override;
  bool IsOpen() const override { return m_dictionary.has_value(); }

  std::string Translate(std::string_view text) override;
  WideString TranslateWide(WideStringView text) override;

  bool LogMissing = false;
  // Texts without translation seen so far (ANSI, sorted, no duplicates); none until
  // the first one. Once it exists, a missing text comes back as "@text@".
  std::optional<std::set<std::string>> MissingList() const;
  // Adds lines to the missing list (creating it), as when runs accumulate.
  void AddMissing(const std::string& text);

 private:
  WideString m_fileName;
  std::optional<Dictionary> m_dictionary;
  mutable std::mutex m_missingMutex;
  std::optional<std::set<std::string>> m_missing;
};

// The test dictionary: every text pseudo-translated (see pseudoTranslate).
class TTestDictionary : public TTranslationDictionary {
 public:
  TTestDictionary(bool alternateCase, std::string prefix)
      : m_alternateCase(alternateCase), m_prefix(std::move(prefix)) {}
  bool Open() override { return true; }
  bool IsOpen() const override { return true; }
  std::string Translate(std::string_view text) override;
  WideString TranslateWide(WideStringView text) override;

 private:
  bool m_alternateCase;
  std::string m_prefix;
};

}  // namespace qdx
