// TFormDatePicker: the drop-down date and time editor of an edit box: a month
// calendar, a time editor and OK, Cancel and Now, placed under the edit box (above
// it when there is no room below). Timeless it edits the date only, at midnight.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QRect>

#include "platform/base/date_time.h"
#include "platform/base/types.h"

class QCalendarWidget;
class QFrame;
class QPushButton;
class QTimeEdit;

namespace qdx {

// Where the picker of a size goes for an owner whose client area is at owner (screen
// coordinates) on a screen's available area: one pixel right of the owner's left edge
// just below it, kept one pixel inside the screen's right edge, above the owner when
// it would leave the screen at the bottom.
QPoint DatePickerPosition(const QRect& owner, const QSize& picker, const QRect& screen);

class TFormDatePicker : public QDialog {
 public:
  // owner: the edit box whose text (read as a date and time) is the first value; the
  // current date and time when it is empty, unreadable or no edit box.
  explicit TFormDatePicker(QWidget* owner);
  ~TFormDatePicker() override;

  void SetDateTime(DATE value);
  void SetTimeless(bool timeless);
  bool Timeless() const { return m_timeless; }
  // The calendar's date with the time editor's time.
  DATE GetDateTime() const;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Arrange();

  QWidget* m_ownerControl;
  bool m_timeless = false;
  QFrame* m_panel;
  QCalendarWidget* m_calendar;
  QTimeEdit* m_time;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QPushButton* m_now;
};

}  // namespace qdx
