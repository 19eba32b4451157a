// The texts of a traced call (a type's name and a variant's display) against golden
// values.
#include "ui/frontend/scripting/variant_text.h"

#include <gtest/gtest.h>

#include "platform/base/date_time.h"
#include "platform/base/locale_settings.h"
#include "platform/com/bstr.h"
#include "platform/com/oleauto.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace qdx {
namespace {

TEST(VarTypeToTextTest, NamesTypesArraysAndUnknowns) {
  const struct {
    VARTYPE type;
    const char16_t* text;
  } cases[] = {
      {VT_EMPTY, u"Empty"},
      {VT_NULL, u"null"},
      {VT_I2, u"SmallInt"},
      {VT_UNKNOWN, u"Object"},
      {17, u"Byte"},
      {19, u"unsigned long"},
      {24, u"Void"},
      {31, u"LPWSTR"},
      {72, u"CLSID"},
      {256, u"String"},
      {15, u"???"},
      {100, u"???"},
      {VT_ARRAY | VT_BSTR, u"Array of String"},
      {VT_ARRAY | VT_VARIANT, u"Array of Variant"},
      // Only the low 12 bits name the type; the by-reference bit does not show.
      {VT_BYREF | VT_I4, u"Integer"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VarTypeToText(c.type), std::u16string(c.text)) << "type " << c.type;
}

class VariantToDisplayTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = *currentFormatSettings();
    TFormatSettings settings;
    settings.ShortDateFormat = u"dd.mm.yyyy";
    settings.DateSeparator = u'.';
    settings.ShortTimeFormat = u"hh:nn";
    settings.DecimalSeparator = u'.';
    setFormatSettings(settings);
  }
  void TearDown() override { setFormatSettings(m_saved); }

  static Variant date(int year, int month, int day, int hour, int minute) {
    DATE value = 0;
    EXPECT_TRUE(makeDate(year, month, day, hour, minute, 0, &value));
    return Variant::fromDate(value);
  }

 private:
  TFormatSettings m_saved;
};

TEST_F(VariantToDisplayTextTest, ShowsEachKindOfValue) {
  Variant byteValue(static_cast<BYTE>(200));
  Variant unsigned64;
  unsigned64.vt = VT_UI8;
  unsigned64.ullVal = 18446744073709551615ull;
  Variant nullValue;
  nullValue.vt = VT_NULL;
  Variant nullObject(static_cast<IDispatch*>(nullptr));
  Variant signedChar;
  signedChar.vt = VT_I1;
  signedChar.cVal = 5;
  Variant nested;
  nested.vt = VT_VARIANT;
  const struct {
    const char* name;
    const VARIANT& value;
    const char16_t* text;
  } cases[] = {
      {"empty", Variant(), u"null"},
      {"null", nullValue, u"null"},
      {"short", Variant(static_cast<SHORT>(-7)), u"-7"},
      {"long", Variant(123456), u"123456"},
      {"error", Variant::fromError(DISP_E_PARAMNOTFOUND), u"-2147352572"},
      {"byte", byteValue, u"200"},
      {"int64", Variant(static_cast<LONGLONG>(-9000000000)), u"-9000000000"},
      {"uint64", unsigned64, u"18446744073709551615"},
      {"double", Variant(2.5), u"2.5"},
      {"single", Variant(0.25f), u"0.25"},
      {"text", Variant(u"Zoë Ångström"), u"Zoë Ångström"},
      {"true", Variant(true), u"true"},
      {"false", Variant(false), u"false"},
      {"null object", nullObject, u"null"},
      {"variant", nested, u"???"},
      {"date", date(2024, 3, 9, 14, 5), u"09.03.2024 14:05"},
      {"unset date", date(4501, 1, 1, 0, 0), u"<not set>"},
      {"signed char", signedChar, u"<Unknown (VT = 0x0010)>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VariantToDisplayText(c.value), std::u16string(c.text)) << c.name;
}

TEST_F(VariantToDisplayTextTest, ReadsThroughReferencesAndArrays) {
  LONG target = 42;
  Variant reference;
  reference.vt = VT_BYREF | VT_I4;
  reference.plVal = &target;
  EXPECT_EQ(VariantToDisplayText(reference), u"42");

  SafeArray list(VT_VARIANT, 3, 1);
  list.putVariant({1}, Variant(u"one"));
  list.putVariant({2}, Variant(2));
  list.putVariant({3}, Variant());
  Variant array;
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = list.detach();
  EXPECT_EQ(VariantToDisplayText(array), u"one\n2\nnull");

  Variant square;
  square.vt = VT_ARRAY | VT_I4;
  square.parray = SafeArray(VT_I4, {{2, 0}, {2, 0}}).detach();
  EXPECT_EQ(VariantToDisplayText(square), u"???");
}

}  // namespace
}  // namespace qdx
