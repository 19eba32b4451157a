#include "ui/dialogs/date_picker.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimeEdit>

#include "platform/base/date_text.h"
#include "platform/base/date_time.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

constexpr int kMargin = 4;
constexpr int kMinPanelWidth = 192;

QDateTime toQDateTime(DATE value) {
  DateParts parts;
  if (!splitDate(value, &parts)) return QDateTime::currentDateTime();
  return QDateTime(QDate(parts.year, parts.month, parts.day),
                   QTime(parts.hour, parts.minute, parts.second));
}

}  // namespace

QPoint DatePickerPosition(const QRect& owner, const QSize& picker, const QRect& screen) {
  QPoint at(owner.left() + 1, owner.bottom() + 1);
  const int screenRight = screen.x() + screen.width();
  const int screenBottom = screen.y() + screen.height();
  if (at.x() + picker.width() > screenRight) at.setX(screenRight - picker.width() - 1);
  if (at.y() + picker.height() > screenBottom) at.setY(owner.top() - picker.height());
  return at;
}

TFormDatePicker::TFormDatePicker(QWidget* owner) : QDialog(owner), m_ownerControl(owner) {
  setObjectName(QStringLiteral("TFormDatePicker"));
  setProperty("helpContext", 861);
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  m_panel = NewNamed<QFrame>("pnlMain", this);
  m_panel->setFrameShape(QFrame::Panel);
  m_panel->setFrameShadow(QFrame::Raised);
  m_calendar = NewNamed<QCalendarWidget>("MonthCalendarDate", m_panel);
  m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  m_time = NewNamed<QTimeEdit>("DateTimePickerTime", m_panel);
  m_time->setDisplayFormat(QStringLiteral("h:mm:ss AP"));
  m_ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("btnOk"));
  m_ok->setParent(m_panel);
  m_ok->setToolTip(QStringLiteral("Accept Settings"));
  m_ok->setDefault(true);
  m_cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"));
  m_cancel->setParent(m_panel);
  m_cancel->setToolTip(QStringLiteral("Cancel Settings"));
  m_now = NewNamedButton(QStringLiteral("Now"), QStringLiteral("ButtonNow"));
  m_now->setParent(m_panel);
  connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_now, &QPushButton::clicked, this, [this] {
    const QDateTime now = QDateTime::currentDateTime();
    m_calendar->setSelectedDate(now.date());
    m_time->setTime(now.time());
    done(mrOk);
  });
  TQDXTranslatorBase(this).TranslateForm();

  DATE start = nowAsDate();
  if (auto* edit = qobject_cast<QLineEdit*>(owner); edit && !edit->text().isEmpty()) {
    DATE read = 0;
    if (strToDateTime(ws(edit->text()), &read)) start = read;
  }
  SetDateTime(start);
  Arrange();
}

TFormDatePicker::~TFormDatePicker() = default;

void TFormDatePicker::SetDateTime(DATE value) {
  const QDateTime at = toQDateTime(value);
  m_calendar->setSelectedDate(at.date());
  if (!m_timeless) m_time->setTime(at.time());
}

void TFormDatePicker::SetTimeless(bool timeless) {
  m_timeless = timeless;
  m_time->setEnabled(!timeless);
  m_now->setEnabled(!timeless);
  if (timeless) m_time->setTime(QTime(0, 0));
}

DATE TFormDatePicker::GetDateTime() const {
  const QDate day = m_calendar->selectedDate();
  const QTime time = m_timeless ? QTime(0, 0) : m_time->time();
  DATE value = 0;
  makeDate(day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second(), &value);
  return value;
}

void TFormDatePicker::reject() {
  done(mrCancel);
}

void TFormDatePicker::Arrange() {
  const QSize calendar = m_calendar->sizeHint();
  const int width = std::max(calendar.width() + 2 * kMargin, kMinPanelWidth);
  m_calendar->setGeometry(kMargin, kMargin, width - 2 * kMargin, calendar.height());
  const int timeTop = kMargin + calendar.height() + kMargin;
  const int timeHeight = m_time->sizeHint().height();
  m_time->setGeometry(kMargin, timeTop, width - 2 * kMargin, timeHeight);
  const int buttonTop = timeTop + timeHeight + kMargin;
  const QSize button = m_ok->sizeHint();
  m_cancel->setGeometry(width - kMargin - button.width(), buttonTop, button.width(),
                        button.height());
  m_ok->setGeometry(m_cancel->x() - kMargin - button.width(), buttonTop, button.width(),
                    button.height());
  m_now->setGeometry(kMargin, buttonTop, button.width(), button.height());
  const int height = calendar.height() + timeHeight + button.height() + 20;
  m_panel->setGeometry(0, 0, width, height);
  setFixedSize(width, height);
}

void TFormDatePicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_ownerControl) return;
  const QRect owner(m_ownerControl->mapToGlobal(QPoint(0, 0)), m_ownerControl->size());
  const QScreen* screen = m_ownerControl->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  move(DatePickerPosition(owner, size(), area));
}

}  // namespace qdx
