#include "fax/winfax/winfax_options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <algorithm>
#include <chrono>

#include "fax/common/fax_options.h"
#include "platform/base/case_map.h"
#include "platform/base/date_time.h"
#include "platform/base/format.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/translator.h"
#include "ui/framework/fax_delivery_info.h"
#include "ui/framework/forms_util.h"

namespace qdx::fax {
namespace {

constexpr int kDeliverNow = 0, kDeliverAt = 1, kDeliverOffPeak = 2, kDeliverHold = 3;
// The height of the "To:" and "Number:" rows of the delivery-options window.
constexpr int kRecipientRows = 49;

QString qtText(const char* english) {
  return QString::fromStdU16String(TranslateToWide(english));
}

template <typename W>
W* place(W* widget, const char* name, int left, int top, int width = -1, int height = -1) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->move(left, top);
  if (width > 0) widget->resize(width, height);
  return widget;
}

// The time of day to the nearest minute: "6:00 PM".
QString clockText(DATE time) {
  using namespace std::chrono;
  const sys_time<minutes> when = timeFromDate<minutes>(time);
  const hh_mm_ss<minutes> clock(when - floor<days>(when));
  const long hour = clock.hours().count();
  return QString::asprintf("%ld:%02ld %s", hour % 12 == 0 ? 12 : hour % 12,
                           static_cast<long>(clock.minutes().count()), hour < 12 ? "AM" : "PM");
}

}  // namespace

DATE DateOf(const QDate& date, const QTime& time) {
  using namespace std::chrono;
  const local_days day{year{date.year()} / date.month() / date.day()};
  return dateFromTime(day + milliseconds{time.msecsSinceStartOfDay()});
}

QDateTime DateTimeOf(DATE date) {
  using namespace std::chrono;
  const sys_time<milliseconds> when = timeFromDate<milliseconds>(date);
  const sys_days day = floor<days>(when);
  const year_month_day parts{day};
  return QDateTime(QDate(static_cast<int>(parts.year()), static_cast<int>(unsigned(parts.month())),
                         static_cast<int>(unsigned(parts.day()))),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>((when - day).count())));
}

WideString OffPeakCaption(DATE endPeak, DATE beginPeak) {
  return WideFormat(TranslateToWide("%s to %s"),
                    {clockText(endPeak).toStdU16String(), clockText(beginPeak).toStdU16String()});
}

TFormWinFaxOptions::TFormWinFaxOptions(QWidget* parent, TWinFaxOptionsUse use)
    : QDialog(parent),
      m_use(use),
      m_shift(use == TWinFaxOptionsUse::DeliveryInfo ? kRecipientRows : 0),
      m_created(QDateTime::currentDateTime()) {
  setObjectName(use == TWinFaxOptionsUse::DeliveryInfo ? u"FormFaxDeliveryOptions"_qs
                                                       : u"FormWinFaxOptions"_qs);
  setWindowTitle(qtText("Delivery Options"));
  setFixedSize(372, 378 + m_shift);
  auto* pages = place(new QTabWidget(this), "PageControlDeliveryOptions", 6, 6, 360, 335 + m_shift);
  auto* general = new QWidget;
  general->setObjectName(u"TabSheetGeneral"_qs);
  pages->addTab(general, qtText("General"));

  place(new QLabel(general), "ImageDeliveryOptions", 11, 13, 32, 32);
  auto* intro =
      place(new QLabel(qtText("Choose how you want this fax delivered to the selected recipients."),
                       general),
            "LabelDeliveryOptions", 59, 16, 190, 26);
  intro->setWordWrap(true);
  if (use == TWinFaxOptionsUse::DeliveryInfo) {
    // The recipient's rows keep their sample texts: nothing fills them.
    place(new QLabel(qtText("To:"), general), "LabelTo", 11, 58);
    place(new QLabel(u"Recipient Name"_qs, general), "StaticTextTo", 89, 58);
    place(new QLabel(qtText("Number:"), general), "LabelNumber", 11, 84);
    place(new QLabel(u"Fax Number"_qs, general), "StaticTextNumber", 89, 84);
  }
  auto* labelSendBy =
      place(new QLabel(qtText("Se&nd by:"), general), "LabelSendBy", 11, 58 + m_shift);
  m_sendBy = place(new QComboBox(general), "ComboBoxSendBy", 89, 55 + m_shift, 251, 21);
  labelSendBy->setBuddy(m_sendBy);
  auto* labelPriority =
      place(new QLabel(qtText("&Priority:"), general), "LabelPriority", 11, 84 + m_shift);
  m_priority = place(new QComboBox(general), "ComboBoxPriority", 89, 82 + m_shift, 100, 21);
  labelPriority->setBuddy(m_priority);
  auto* bevel1 = place(new QFrame(general), "Bevel1", 11, 103 + m_shift, 328, 10);
  bevel1->setFrameShape(QFrame::HLine);
  auto* labelDeliver =
      place(new QLabel(qtText("De&liver:"), general), "LabelDeliver", 11, 123 + m_shift);
  m_deliver = place(new QComboBox(general), "ComboBoxDeliver", 89, 121 + m_shift, 251, 21);
  labelDeliver->setBuddy(m_deliver);
  m_labelTime = place(new QLabel(qtText("&Time:"), general), "LabelTime", 89, 151 + m_shift);
  m_time = place(new QTimeEdit(general), "DateTimePickerTime", 128, 147 + m_shift, 84, 21);
  m_labelTime->setBuddy(m_time);
  m_labelDate = place(new QLabel(qtText("&Date:"), general), "LabelDate", 217, 151 + m_shift);
  m_date = place(new QDateEdit(general), "DateTimePickerDate", 256, 147 + m_shift, 84, 21);
  m_labelDate->setBuddy(m_date);
  auto* cancelBy = place(new QCheckBox(qtText("&Cancel by:"), general), "CheckBoxCancelBy", 11,
                         182 + m_shift, 73, 17);
  auto* labelCancelTime =
      place(new QLabel(qtText("T&ime:"), general), "LabelCancelTime", 89, 183 + m_shift);
  auto* cancelTime =
      place(new QTimeEdit(general), "DateTimePickerCancelTime", 128, 179 + m_shift, 84, 21);
  auto* labelCancelDate =
      place(new QLabel(qtText("D&ate:"), general), "LabelCancelDate", 217, 183 + m_shift);
  auto* cancelDate =
      place(new QDateEdit(general), "DateTimePickerCancelDate", 256, 179 + m_shift, 84, 21);
  for (QWidget* w : std::initializer_list<QWidget*>{cancelBy, labelCancelTime, cancelTime,
                                                    labelCancelDate, cancelDate})
    w->setEnabled(false);
  auto* bevel2 = place(new QFrame(general), "Bevel2", 11, 201 + m_shift, 328, 10);
  bevel2->setFrameShape(QFrame::HLine);
  auto* labelBilling =
      place(new QLabel(qtText("&Billing code:"), general), "LabelBillingCode", 11, 221 + m_shift);
  m_billingCode = place(new QComboBox(general), "ComboBoxBillingCode", 128, 219 + m_shift, 147, 21);
  m_billingCode->setEditable(true);
  labelBilling->setBuddy(m_billingCode);
  auto* labelKeywords =
      place(new QLabel(qtText("&Keywords:"), general), "LabelKeywords", 11, 247 + m_shift);
  m_keywords = place(new QComboBox(general), "ComboBoxKeywords", 128, 245 + m_shift, 212, 21);
  m_keywords->setEditable(true);
  labelKeywords->setBuddy(m_keywords);
  m_sendSecure = place(new QCheckBox(qtText("S&end secure:"), general), "CheckBoxSendSecure", 11,
                       272 + m_shift, 97, 17);
  m_sendSecure->setEnabled(false);
  m_editSendSecure =
      place(new QLineEdit(u"VIZEZIR7"_qs, general), "EditSendSecure", 128, 271 + m_shift, 212, 21);
  DisableControlEditing(m_editSendSecure);

  auto* ok = place(new QPushButton(qtText("OK"), this), "BTN_OK", 128, 347 + m_shift, 75, 25);
  ok->setDefault(true);
  auto* cancel =
      place(new QPushButton(qtText("Cancel"), this), "BTN_CANCEL", 210, 347 + m_shift, 75, 25);
  m_apply = place(new QPushButton(qtText("Apply"), this), "BTN_APPLY", 291, 347 + m_shift, 75, 25);
  m_apply->setEnabled(false);
  connect(ok, &QPushButton::clicked, this, [this] { BTN_OKClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_apply, &QPushButton::clicked, this, [this] { SetModified(false); });

  m_filling = true;
  m_priority->addItems({qtText("High"), qtText("Normal"), qtText("Low")});
  m_priority->setCurrentIndex(1);
  m_deliver->addItems({qtText("As soon as possible"), qtText("At a date and time I specify"),
                       qtText("During off-peak hours"), qtText("Hold in my Outbox")});
  m_deliver->setCurrentIndex(kDeliverNow);
  m_date->setDate(m_created.date());
  m_date->setMinimumDate(m_created.date());
  m_time->setTime(m_created.time());
  cancelDate->setDate(m_created.date());
  cancelTime->setTime(QTime(23, 59));
  for (QWidget* w : std::initializer_list<QWidget*>{m_labelTime, m_time, m_labelDate, m_date})
    w->hide();
  if (m_info.IsInstalled()) {
    for (const WideString& code : m_info.GetBillingCodes())
      m_billingCode->addItem(QString::fromStdU16String(code));
    for (const WideString& word : m_info.GetKeywords())
      m_keywords->addItem(QString::fromStdU16String(word));
    m_billingCode->setCurrentIndex(-1);
    m_keywords->setCurrentIndex(-1);
    m_editSendSecure->setText(QString::fromStdU16String(m_info.GetCSID()));
    const LateBound send(Variant(createInstanceByName(u"WinFax.SDKSend").get()));
    send.call(u"LeaveRunning");
    for (const WideString& device : m_info.GetSendByDevices(send.get(u"Application")))
      m_sendBy->addItem(QString::fromStdU16String(device));
    if (m_sendBy->count() > 0) m_sendBy->setCurrentIndex(0);
  }
  m_filling = false;

  connect(m_deliver, &QComboBox::currentIndexChanged, this, [this] { ComboBoxDeliverChange(); });
  for (QComboBox* box : {m_sendBy, m_priority})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { SetModified(true); });
  for (QComboBox* box : {m_billingCode, m_keywords})
    connect(box, &QComboBox::currentTextChanged, this, [this] { SetModified(true); });
  connect(m_editSendSecure, &QLineEdit::textChanged, this, [this] { SetModified(true); });
  connect(m_sendSecure, &QCheckBox::clicked, this, [this] { CheckBoxSendSecureClick(); });
  connect(m_time, &QTimeEdit::timeChanged, this, [this] { DateTimePickerTimeChange(); });
  connect(m_date, &QDateEdit::dateChanged, this, [this] { DateTimePickerDateChange(); });
  SetModified(false);
}

void TFormWinFaxOptions::SetModified(bool on) {
  if (m_modified == on && m_apply->isEnabled() == on) return;
  m_modified = on;
  m_apply->setEnabled(on);
}

void TFormWinFaxOptions::UpdateDeliveryControls() {
  const int index = m_deliver->currentIndex();
  if (index == kDeliverAt) {
    m_labelTime->move(m_labelTime->x(), 151 + m_shift);
    m_labelTime->setText(qtText("&Time:"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_labelTime, m_time, m_labelDate, m_date})
      w->show();
  } else if (index == kDeliverOffPeak) {
    m_labelTime->move(m_labelTime->x(), 147 + m_shift);
    m_labelTime->setText(QString::fromStdU16String(
        OffPeakCaption(m_info.GetEndPeakTime(), m_info.GetBeginPeakTime())));
    m_labelTime->adjustSize();
    m_labelTime->show();
    for (QWidget* w : std::initializer_list<QWidget*>{m_time, m_labelDate, m_date}) w->hide();
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{m_labelTime, m_time, m_labelDate, m_date})
      w->hide();
  }
}

void TFormWinFaxOptions::ComboBoxDeliverChange() {
  if (m_filling) return;
  UpdateDeliveryControls();
  SetModified(true);
}

void TFormWinFaxOptions::CheckBoxSendSecureClick() {
  if (m_sendSecure->isChecked())
    EnableControlEditing(m_editSendSecure, EditMode::ReadWrite, ReadOnlyLook::Plain);
  else
    DisableControlEditing(m_editSendSecure);
  SetModified(true);
}

bool TFormWinFaxOptions::RefusePastTime() {
  // The date counts too: a later day with an earlier time of day is a future time.
  if (QDateTime(m_date->date(), m_time->time()) >= m_created.addMSecs(-m_created.time().msec()))
    return false;
  // The delivery-options window centres the box on itself, the job-options dialog on
  // the screen.
  const bool onForm = m_use == TWinFaxOptionsUse::DeliveryInfo;
  MessageDlgCentered(onForm ? qtWindowHandle(this) : nullptr, onForm, mrOk, 0, {mbOK},
                     mtInformation, TranslateToWide("You cannot set a time in the past."),
                     TranslateToWide("Delivery Options"));
  m_filling = true;
  m_time->setTime(m_created.time());
  m_filling = false;
  return true;
}

void TFormWinFaxOptions::DateTimePickerTimeChange() {
  if (m_filling) return;
  if (!RefusePastTime()) SetModified(true);
}

void TFormWinFaxOptions::DateTimePickerDateChange() {
  if (m_filling) return;
  if (RefusePastTime()) return;
  if (m_date->date() > m_created.date()) SetModified(true);
}

void TFormWinFaxOptions::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F12 &&
      (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                             Qt::MetaModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
    ToggleDebugMode();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormWinFaxOptions::ToggleDebugMode() {
  const bool on = m_info.GetDebugMode();
  const char* question = on ? "Okay to turn debug mode OFF?" : "Okay to turn debug mode ON?";
  if (MessageDlgCentered(nullptr, false, mrYes, 0, {mbYes, mbNo}, mtConfirmation,
                         TranslateToWide(question), TranslateToWide("Delivery Options")) != mrYes)
    return;
  m_info.SetDebugMode(!on);
  MessageDlgCentered(nullptr, false, mrOk, 0, {mbOK}, mtInformation,
                     TranslateToWide("You must restart WinFax for the changes to take effect."),
                     TranslateToWide("Delivery Options"));
}

void TFormWinFaxOptions::BTN_OKClick() {
  done(mrOk);
}

int TFormWinFaxOptions::PriorityValue() const {
  const int index = m_priority->currentIndex();
  return index == 0 || index == 2 ? index : 1;
}

void TFormWinFaxOptions::StoreDeliveryInfo(TFaxDeliveryInfo& info) const {
  info.BillingCode = m_billingCode->currentText().trimmed().toStdU16String();
  info.ClientID = m_editSendSecure->text().trimmed().toStdU16String();
  info.Delivery = static_cast<BYTE>(std::max(m_deliver->currentIndex(), 0));
  info.DeliveryDate = DateOf(m_date->date(), QTime(0, 0));
  info.DeliveryTime = DateOf(QDate(1899, 12, 30), m_time->time());
  info.Keywords = m_keywords->currentText().trimmed().toStdU16String();
  info.Priority = static_cast<BYTE>(PriorityValue());
  info.SendBy =
      m_sendBy->currentIndex() >= 0 ? m_sendBy->currentText().toStdU16String() : WideString();
  info.SendSecure = m_sendSecure->isChecked();
}

WideString TFormWinFaxOptions::GetOptionsXML() const {
  TFaxOptions options;
  options.FaxBillingCode = m_billingCode->currentText().toStdU16String();
  options.FaxDate = DateOf(m_date->date(), m_time->time());
  const int deliver = m_deliver->currentIndex();
  options.FaxDelivery = deliver >= kDeliverAt && deliver <= kDeliverHold ? deliver : kDeliverNow;
  options.FaxKeywords = m_keywords->currentText().toStdU16String();
  options.FaxPriority = PriorityValue();
  options.FaxSendBy =
      m_sendBy->currentIndex() >= 0 ? m_sendBy->currentText().toStdU16String() : WideString();
  return options.GetXML();
}

void TFormWinFaxOptions::SetOptionsXML(const WideString& text) {
  if (text.empty()) return;
  TFaxOptions options;
  options.SetXML(text);
  m_filling = true;
  m_billingCode->setCurrentText(QString::fromStdU16String(options.FaxBillingCode));
  // A stored day before today cannot be picked: the earliest allowed day is shown.
  const QDateTime when = DateTimeOf(options.FaxDate);
  m_date->setDate(when.date());
  m_time->setTime(when.time());
  m_keywords->setCurrentText(QString::fromStdU16String(options.FaxKeywords));
  if (options.FaxDelivery >= kDeliverNow && options.FaxDelivery <= kDeliverHold)
    m_deliver->setCurrentIndex(options.FaxDelivery);
  UpdateDeliveryControls();
  if (options.FaxPriority >= 0 && options.FaxPriority <= 2)
    m_priority->setCurrentIndex(options.FaxPriority);
  int device = -1;
  for (int i = 0; i < m_sendBy->count() && device < 0; ++i)
    if (SameText(m_sendBy->itemText(i).toStdU16String(), options.FaxSendBy)) device = i;
  if (device >= 0)
    m_sendBy->setCurrentIndex(device);
  else if (m_sendBy->currentIndex() < 0 && m_sendBy->count() > 0)
    m_sendBy->setCurrentIndex(0);
  m_filling = false;
  SetModified(false);
}

}  // namespace qdx::fax
