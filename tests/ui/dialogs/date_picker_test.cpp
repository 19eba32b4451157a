// The drop-down date picker: its first value from the edit box's text, the timeless
// mode, and where it goes near the screen's edges; and the date texts it reads.
#include "ui/dialogs/date_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

class DatePicker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_dialogs_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

TEST(DateText, StrToDateTimeReadsWhatDateTimeToStrWrites) {
  TFormatSettings us;
  DATE value = 0;
  ASSERT_TRUE(strToDateTime(u"3/7/2025 4:05:06 PM", &value, us));
  EXPECT_EQ(value, test::dateAt(2025, 3, 7, 16, 5, 6));
  ASSERT_TRUE(strToDateTime(u"12/31/99", &value, us));
  EXPECT_EQ(value, test::dateAt(1999, 12, 31, 0, 0));
  ASSERT_TRUE(strToDateTime(u"1/2/03 12:30 am", &value, us));
  EXPECT_EQ(value, test::dateAt(2003, 1, 2, 0, 30));
  TFormatSettings german = us;
  german.ShortDateFormat = u"dd.mm.yyyy";
  german.DateSeparator = u'.';
  ASSERT_TRUE(strToDateTime(u"07.03.2025 16:05", &value, german));
  EXPECT_EQ(value, test::dateAt(2025, 3, 7, 16, 5));
  const DATE kept = value;
  for (const char16_t* bad :
       {u"", u"soon", u"13/1/2025", u"2/30/2025", u"1/2/2025 25:00", u"1/2/2025 4 XM", u"1//2025"})
    EXPECT_FALSE(strToDateTime(bad, &value, us)) << utf16ToUtf8(bad);
  EXPECT_EQ(value, kept);
  const DATE sample = test::dateAt(2024, 11, 5, 9, 8, 7);
  ASSERT_TRUE(strToDateTime(dateTimeToStr(sample), &value));
  EXPECT_EQ(value, sample);
}

TEST_F(DatePicker, StartsFromTheEditBoxOrNow) {
  QLineEdit edit;
  edit.setText(QString::fromStdU16String(dateTimeToStr(test::dateAt(2024, 2, 29, 13, 14, 15))));
  TFormDatePicker fromText(&edit);
  EXPECT_EQ(fromText.GetDateTime(), test::dateAt(2024, 2, 29, 13, 14, 15));

  for (const char* text : {"", "not a date"}) {
    edit.setText(text);
    const DATE before = nowAsDate();
    TFormDatePicker now(&edit);
    const DATE after = nowAsDate();
    // The picker keeps whole seconds.
    EXPECT_GE(now.GetDateTime(), before - 1.0 / 86400) << text;
    EXPECT_LE(now.GetDateTime(), after + 1.0 / 86400) << text;
  }
}

TEST_F(DatePicker, TimelessGivesTheDateAtMidnight) {
  QLineEdit edit;
  edit.setText(QString::fromStdU16String(dateTimeToStr(test::dateAt(2024, 6, 1, 10, 30))));
  TFormDatePicker picker(&edit);
  picker.SetTimeless(true);
  EXPECT_FALSE(picker.findChild<QTimeEdit*>("DateTimePickerTime")->isEnabled());
  EXPECT_FALSE(picker.findChild<QPushButton*>("ButtonNow")->isEnabled());
  EXPECT_EQ(picker.GetDateTime(), test::dateAt(2024, 6, 1, 0, 0));
  picker.findChild<QCalendarWidget*>("MonthCalendarDate")->setSelectedDate(QDate(2024, 6, 3));
  EXPECT_EQ(picker.GetDateTime(), test::dateAt(2024, 6, 3, 0, 0));
}

TEST(DatePickerPlacement, StaysOnTheScreen) {
  const QRect screen(0, 0, 1024, 768);
  const QSize picker(200, 250);
  // Below the edit box, one pixel in from its left edge.
  EXPECT_EQ(DatePickerPosition(QRect(100, 100, 150, 20), picker, screen), QPoint(101, 120));
  // Near the right edge: its right edge one pixel inside the screen.
  EXPECT_EQ(DatePickerPosition(QRect(900, 100, 100, 20), picker, screen), QPoint(823, 120));
  // Near the bottom: above the edit box.
  EXPECT_EQ(DatePickerPosition(QRect(100, 600, 150, 20), picker, screen), QPoint(101, 350));
  EXPECT_EQ(DatePickerPosition(QRect(950, 700, 60, 20), picker, screen), QPoint(823, 450));
}

}  // namespace
}  // namespace qdx
