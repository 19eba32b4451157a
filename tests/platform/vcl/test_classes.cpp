#include "tests/platform/vcl/test_classes.h"

#include "platform/vcl/filer.h"

namespace qdx::vcl::test {

const TEnumInfo& colourInfo() {
  static const TEnumInfo info{"TColour", {"clRed", "clGreen", "clBlue"}};
  return info;
}

const TClassInfo& TTestItem::staticClass() {
  static const TClassInfo info("TTestItem", &TCollectionItem::staticClass(),
                               createInstance<TTestItem>,
                               {prop::wideString("Name", prop::field(&TTestItem::m_name)),
                                prop::integer("Value", prop::field(&TTestItem::m_value))});
  return info;
}

void TTestItem::assign(const TPersistent& source) {
  if (const auto* s = dynamic_cast<const TTestItem*>(&source)) {
    m_name = s->m_name;
    m_value = s->m_value;
  } else {
    TCollectionItem::assign(source);
  }
}

const TClassInfo& TTestThing::staticClass() {
  static const TClassInfo info(
      "TTestThing", &TComponent::staticClass(), createInstance<TTestThing>,
      {prop::integer("Count", prop::field(&TTestThing::m_count)),
       prop::integer("ErrorCode", prop::field(&TTestThing::m_errorCode), 0),
       prop::int64("Big", prop::field(&TTestThing::m_big)),
       prop::boolean("Alarm", prop::field(&TTestThing::m_alarm)),
       prop::boolean("Committed", prop::field(&TTestThing::m_committed), false),
       prop::enumeration("Colour", colourInfo(), prop::field(&TTestThing::m_colour)),
       prop::set("Colours", colourInfo(), prop::field(&TTestThing::m_colours), 0u),
       prop::string("Ansi", prop::field(&TTestThing::m_ansi)),
       prop::wideString("Wide", prop::field(&TTestThing::m_wide)),
       prop::utf8String("Utf8", prop::field(&TTestThing::m_utf8)),
       prop::float64("Ratio", prop::field(&TTestThing::m_ratio)),
       prop::single("Single", prop::field(&TTestThing::m_single)),
       prop::currency("Price", prop::field(&TTestThing::m_price)),
       prop::dateTime("When", prop::field(&TTestThing::m_when)),
       prop::object("Notes", &TTestThing::m_notes), prop::object("Items", &TTestThing::m_items)});
  return info;
}

void TTestThing::defineProperties(TFiler& filer) {
  TComponent::defineProperties(filer);
  filer.defineBinaryProperty(
      "Data",
      [this](std::span<const std::uint8_t> bytes) {
        m_data.assign(bytes.begin(), bytes.end());
        m_hasData = true;
      },
      [this](std::vector<std::uint8_t>& out) { out = m_data; }, m_hasData);
  filer.defineProperty(
      "File",
      [this](TReader& reader) {
        m_file = reader.readBinaryData();
        m_hasFile = true;
      },
      [this](TWriter& writer) { writer.writeBinary(m_file); }, m_hasFile);
}

void registerTestClasses() {
  RegisterClass(TTestThing::staticClass());
  RegisterClass(TTestItem::staticClass());
}

}  // namespace qdx::vcl::test
