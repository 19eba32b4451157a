// TGroupParameters: the typed SQL parameters of a CRM group, read from the
// host's parameter lines ("|Name|Value|DataType|DataPath|TableName|FieldName|
// Operator|"). The collection owns its items. One thread per object.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ado_defs.h"
#include "platform/base/exception.h"
#include "platform/com/variant.h"

namespace qdx::ado {
class Field;
}

namespace qdx {

class EGroupParametersError : public Exception {
 public:
  using Exception::Exception;
};

// The platform's field types that give a parameter its meaning (ordinals 0 to 37).
namespace fieldtype {
inline constexpr int ftUnknown = 0;
inline constexpr int ftString = 1;
inline constexpr int ftSmallint = 2;
inline constexpr int ftInteger = 3;
inline constexpr int ftFloat = 6;
inline constexpr int ftCurrency = 7;
inline constexpr int ftDate = 9;
inline constexpr int ftTime = 10;
inline constexpr int ftDateTime = 11;
inline constexpr int ftFixedChar = 23;
inline constexpr int ftWideString = 24;
inline constexpr int ftLargeint = 25;
inline constexpr int kMaxFieldType = 37;
}  // namespace fieldtype

class TGroupParameters;

// The 1-based positions of the "?" marks outside single quotes; False (and no
// positions) when the quotes do not pair up.
bool GetParameterPositions(WideStringView SQL, std::vector<int>& Positions);

// Letters, digits and underscores, optionally two such parts joined by one point: a
// name that may be spliced into SQL as it stands.
bool IsPlainIdentifier(std::string_view name);

class TGroupParameter {
 public:
  WideString Name;
  WideString Value;
  int DataType = fieldtype::ftUnknown;
  std::string DataPath;
  std::string TableName;
  std::string FieldName;
  std::string Operator;
  int FieldSize = 0;

  TGroupParameter() = default;
  TGroupParameters* Collection() const { return m_collection; }

  // The value typed by DataType; ":USERID" is the collection's user id and ":NOW"
  // the current local date and time.
  Variant GetValue() const;
  bool HasFieldSource() const;
  // "SELECT field FROM table WHERE 1=2" for a parameter with a field source, else
  // empty. The names are spliced into SQL, so only plain identifiers are taken:
  // EGroupParametersError for anything else.
  std::string GetFieldSizeSQL() const;
  // Takes the type and size of the column that GetFieldSizeSQL selected, so that the
  // value is bound as the database holds it (wide or fixed-width text).
  void TakeColumnType(const ado::Field& column);

 private:
  friend class TGroupParameters;

  // The 1-based positions of the "?" marks outside single quotes; False (and no
  // positions) when the quotes do not pair up.
  bool GetParameterPositions(std::string_view SQL, std::vector<int>& Positions);
  TGroupParameters* m_collection = nullptr;
};

class TGroupParameters {
 public:
  WideString UserID;

  TGroupParameters() = default;
  TGroupParameters(const TGroupParameters&) = delete;
  TGroupParameters& operator=(const TGroupParameters&) = delete;

  int Count() const { return static_cast<int>(m_items.size()); }
  // EGroupParametersError outside 0..Count-1.
  TGroupParameter& GetItem(int index) const;
  TGroupParameter& Add();
  void Clear() { m_items.clear(); }
  // Clears, then one AddFromDelimited per non-empty line.
  void SetParametersText(WideStringView text);
  // The new parameter, or nullptr when the line adds none.
  TGroupParameter* AddFromDelimited(WideStringView line);
  // Copies every parameter; UserID stays.
  void Assign(const TGroupParameters& source);
  // The SQL with each "?" mark outside quotes replaced by the value of the parameter
  // of the same rank; unchanged when marks and parameters differ in number. Values
  // that are not one well-formed literal (or, for non-text types, a plain number)
  // are quoted, so a value cannot change what the statement does.
  void ApplyToSQL(WideStringView SQL, WideString& Text) const;

 private:
  std::vector<std::unique_ptr<TGroupParameter>> m_items;
};

}  // namespace qdx
