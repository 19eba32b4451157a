// TLookupInfo: the lookup definition of a related table, the "externalentity" XML
// block of its MM_MAINTABLE_REL row: how to search the table, what the result grid
// shows, and how to count the main-table records of a chosen record. A missing
// element or attribute reads as an empty text. One thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"

namespace pugi {
class xml_document;
}

namespace qdx {

class ELookupInfoError : public Exception {
 public:
  using Exception::Exception;
};

struct TLookupColumn {
  WideString DBName;
  WideString DisplayName;
  WideString Format;
};
using TLookupColumns = std::vector<TLookupColumn>;

class TLookupInfo {
 public:
  // The block of an empty text is the default one; a text that is not well-formed
  // XML raises ELookupInfoError with the parser's message.
  explicit TLookupInfo(WideStringView xml);
  ~TLookupInfo();
  TLookupInfo(const TLookupInfo&) = delete;
  TLookupInfo& operator=(const TLookupInfo&) = delete;

  WideString GetTableDBName() const;
  WideString GetTableDisplayName() const;
  bool GetShowLookup() const;
  // The SQL texts are the elements' first child nodes; an element without one
  // raises ELookupInfoError.
  WideString GetLookupSQL() const;
  WideString GetEntityIDSQL() const;
  const TLookupColumns& GetLookupColumns() const;
  WideString GetLookupCaption() const;
  WideString GetSearchFieldDisplayName() const;
  WideString GetNameFieldDBName() const;
  WideString GetIDFieldDBName() const;
  WideString GetCountFromSQL() const;
  WideString GetCountIDField() const;
  WideString GetCountTableAlias() const;

 private:
  std::unique_ptr<pugi::xml_document> m_document;
  mutable std::unique_ptr<TLookupColumns> m_columns;  // filled on first use
};

}  // namespace qdx
