// TMailMergeInfo: the typed values of one merge job as the mail-merge property set
// ("\005MailMergeInformation") holds them, with the Read, Deleted and Assigned
// sets that decide what a save writes. Properties are addressed by index =
// property id - 2 (0 = AccountID ... 86 = UseTemplateDocProperties).
// One apartment thread.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/com/guid.h"

struct IStream;

namespace qdx::doc {

inline constexpr GUID FMTID_MailMergeInformation =
    qdx::makeGuid("{DAC1199A-DE6C-4918-8014-4CB1A7BCB487}");

class EMailMergeInformationError : public qdx::Exception {
 public:
  using Exception::Exception;
};

struct TMailMergePropertyDef {
  enum class Kind { Text, Boolean, Enumeration, Integer, Date };
  DWORD pid;
  const char* idName;  // the name a type error shows ("PIDMMI_USERID")
  const char* name;    // the property's name ("UserID")
  Kind kind;
  std::int32_t defaultNumber;  // after Clear, for non-texts
  const char* defaultText;     // after Clear, for texts; nullptr = empty
};

class TMailMergeInfo {
 public:
  static constexpr int kCount = 87;  // property ids 2 to 88
  using Kind = TMailMergePropertyDef::Kind;

  TMailMergeInfo();

  static const TMailMergePropertyDef& Def(int index);
  // Index of a property by its name (case-insensitive), or -1.
  static int IndexOf(std::string_view name);

  // Typed access by index; a kind that does not match the property throws
  // std::invalid_argument (a programming error, not a data error).
  const std::string& GetText(int index) const;
  void SetText(int index, std::string value);
  bool GetBool(int index) const;
  void SetBool(int index, bool value);
  // Enumerations and the 32-bit integer.
  std::int32_t GetInt(int index) const;
  void SetInt(int index, std::int32_t value);
  // The system's date value (days since 30 December 1899, local time).
  double GetDate(int index) const;
  void SetDate(int index, double value);

  std::int16_t CodePage() const { return m_codePage; }

  void DeleteProperty(BYTE index);
  bool WasRead(int index) const { return index >= 0 && index < kCount && m_read[index]; }
  bool IsAssigned(int index) const { return index >= 0 && index < kCount && m_assigned[index]; }

  // Every property to its default (texts empty but BaseTable), code page 1252,
  // the three sets empty.
  void Clear();
  // False without a stream or when the stream cannot be read; the object is
  // then unchanged. A property stored with the wrong type raises
  // EMailMergeInformationError and stops the load.
  bool LoadFromStream(IStream* stream);
  bool SaveToStream(IStream* stream);
  // Stores one item read from the stream.
  void AssignPropertyValue(DWORD type, DWORD pid, std::span<const BYTE> value);

 private:
  struct Value {
    std::string text;
    std::int32_t number = 0;  // Booleans, enumerations and the integer
    double date = 0;
  };
  Value& checked(int index, Kind kind);
  const Value& checked(int index, Kind kind) const;

  std::array<Value, kCount> m_values;
  std::int16_t m_codePage = 0;
  // 88 bits as stored; bit 87 belongs to no property.
  std::bitset<88> m_read, m_deleted, m_assigned;
};

}  // namespace qdx::doc
