// TLanguageCodes: the fixed table of language names, their short codes and their
// locale identifiers, from which the native record-set transport takes the code of
// the system's default locale for the CRM database's context. A table belongs to
// the thread that uses it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

struct TLanguageCode {
  WideString Code;         // lower case: "af", "en-us"
  WideString Description;  // "English (United States)"
  std::uint32_t ID = 0;    // the locale identifier; 0 for a neutral language
};

class TLanguageCodes {
 public:
  // Filled with every row, sorted by description.
  TLanguageCodes();
  static TLanguageCodes CreateEmpty();

  // Every row of the table, then sorted by description.
  void Fill();
  TLanguageCode& Add(WideString code, WideString description, std::uint32_t id);
  TLanguageCode& GetItem(int index) { return m_items.at(static_cast<std::size_t>(index)); }
  const TLanguageCode& GetItem(int index) const {
    return m_items.at(static_cast<std::size_t>(index));
  }
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }

  // The first row, in the current order, for the system's default locale (the
  // machine's, not the user's); null when no row carries it.
  const TLanguageCode* FindSystemDefault() const;
  // Key 0 by code, 1 by description, each ignoring case in the locale's collation;
  // rows that compare equal keep their order. Other keys leave the order.
  void Sort(int key);

 private:
  struct EmptyTag {};
  explicit TLanguageCodes(EmptyTag) {}
  std::vector<TLanguageCode> m_items;
};

}  // namespace qdx
