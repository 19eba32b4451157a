// Small streamable classes covering every property kind, shared by the component
// stream tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/binary_data.h"
#include "platform/vcl/classes.h"

namespace qdx::vcl::test {

enum class Colour : std::uint8_t { clRed, clGreen, clBlue };
const TEnumInfo& colourInfo();

class TTestItem : public TCollectionItem {
  QDX_VCL_CLASS(TTestItem)
 public:
  std::u16string m_name;
  std::int32_t m_value = 0;
  void assign(const TPersistent& source) override;
};

class TTestThing : public TComponent {
  QDX_VCL_CLASS(TTestThing)
 public:
  std::int32_t m_count = 0;      // no default: always stored
  std::int32_t m_errorCode = 0;  // default 0
  std::int64_t m_big = 0;
  bool m_alarm = false;             // no default
  bool m_committed = false;         // default False
  Colour m_colour = Colour::clRed;  // no default
  std::uint32_t m_colours = 0;      // set, default []
  std::string m_ansi;
  std::u16string m_wide;
  std::string m_utf8;
  double m_ratio = 0;
  float m_single = 0;
  std::int64_t m_price = 0;  // currency, 1/10000
  double m_when = 0;
  TWideStrings m_notes;
  TCollectionOf<TTestItem> m_items;
  std::vector<std::uint8_t> m_data;
  bool m_hasData = false;
  BinaryData m_file;  // a library file: taken as a part of the source
  bool m_hasFile = false;

  void defineProperties(TFiler& filer) override;
};

// Registers the test classes once per process.
void registerTestClasses();

}  // namespace qdx::vcl::test
