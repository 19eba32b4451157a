#include "ui/framework/fax_delivery_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/locale_settings.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(FaxDeliveryInfoTest, DefaultsAtCreation) {
  TFaxDeliveryInfo info;
  EXPECT_EQ(info.Delivery, 0);
  EXPECT_EQ(info.Priority, 1);
  EXPECT_FALSE(info.SendSecure);
  EXPECT_EQ(info.Number, u"");
  // Today's date without a time, the current time without a date.
  EXPECT_EQ(info.DeliveryDate, std::trunc(info.DeliveryDate));
  EXPECT_GT(info.DeliveryDate, 40000);
  EXPECT_GE(info.DeliveryTime, 0);
  EXPECT_LT(info.DeliveryTime, 1);
}

TEST(FaxDeliveryInfoTest, AssignCopiesEveryFieldAndRefusesOtherClasses) {
  TFaxDeliveryInfo source;
  source.BillingCode = u"B-7";
  source.ClientID = u"C-1";
  source.Delivery = 1;
  source.DeliveryDate = test::dateAt(2026, 3, 5, 0, 0, 0);
  source.DeliveryTime = 0.25;
  source.Keywords = u"urgent";
  source.Number = u"+44 20 7946 0000";
  source.Priority = 0;
  source.SendSecure = true;
  source.SendBy = u"Modem 1";
  source.To_ = u"Ann Lee";
  TFaxDeliveryInfo copy;
  copy.assign(source);
  EXPECT_EQ(copy.BillingCode, u"B-7");
  EXPECT_EQ(copy.ClientID, u"C-1");
  EXPECT_EQ(copy.Delivery, 1);
  EXPECT_EQ(copy.DeliveryDate, source.DeliveryDate);
  EXPECT_EQ(copy.DeliveryTime, 0.25);
  EXPECT_EQ(copy.Keywords, u"urgent");
  EXPECT_EQ(copy.Number, u"+44 20 7946 0000");
  EXPECT_EQ(copy.Priority, 0);
  EXPECT_TRUE(copy.SendSecure);
  EXPECT_EQ(copy.SendBy, u"Modem 1");
  EXPECT_EQ(copy.To_, u"Ann Lee");

  vcl::TStrings other;
  try {
    copy.assign(other);
    FAIL() << "assigned from another class";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), "Cannot assign a TStrings to a TFaxDeliveryInfo");
  }
}

TEST(FaxDeliveryInfoTest, ConCatDateTimeTakesDateOfOneAndTimeOfTheOther) {
  const DATE joined = TFaxDeliveryInfo::ConCatDateTime(test::dateAt(2026, 3, 5, 23, 10, 0),
                                                       test::dateAt(2026, 1, 1, 8, 30, 0));
  EXPECT_NEAR(joined, test::dateAt(2026, 3, 5, 8, 30, 0), 1e-9);
}

TEST(FaxDeliveryInfoTest, TextsUseTheLocaleSeparators) {
  const DATE value = test::dateAt(2026, 3, 5, 18, 7, 9);
  EXPECT_EQ(TFaxDeliveryInfo::DeliveryDateToString(value), u"03/05/26");
  EXPECT_EQ(TFaxDeliveryInfo::DeliveryTimeToString(value), u"18:07:09");
  TFormatSettings german = *currentFormatSettings();
  german.DateSeparator = u'.';
  german.TimeSeparator = u'.';
  setFormatSettings(german);
  EXPECT_EQ(TFaxDeliveryInfo::DeliveryDateToString(value), u"03.05.26");
  EXPECT_EQ(TFaxDeliveryInfo::DeliveryTimeToString(value), u"18.07.09");
}

}  // namespace
}  // namespace qdx
