#include "fax/winfax/winfax_options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "fax/common/fax_options.h"
#include "platform/base/case_map.h"
#include "platform/base/date_time.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/qt_window.h"
#include "shared/translator.h"
#include "ui/framework/fax_delivery_info.h"
#include "ui/framework/forms_util.h"

namespace qdx::fax {
namespace {

constexpr int kDeliverNow = 0, kDeliverAt = 1, kDeliverOffPeak = 2, kDeliverHold = 3;

QString qtText(const char* english) {
  return QString::fromStdU16String(TranslateToWide(english));
}

template <typename W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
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
    : TQdxDialog(parent), m_use(use), m_created(QDateTime::currentDateTime()) {
  setObjectName(use == TWinFaxOptionsUse::DeliveryInfo ? u"FormFaxDeliveryOptions"_qs
                                                       : u"FormWinFaxOptions"_qs);
  setWindowTitle(qtText("Delivery Options"));
  auto* pages = named(new QTabWidget(this), "PageControlDeliveryOptions");
  auto* general = new QWidget;
  general->setObjectName(u"TabSheetGeneral"_qs);
  pages->addTab(general, qtText("General"));

  auto* image = named(new QLabel(general), "ImageDeliveryOptions");
  image->setFixedSize(32, 32);
  auto* intro =
      named(new QLabel(qtText("Choose how you want this fax delivered to the selected recipients."),
                       general),
            "LabelDeliveryOptions");
  intro->setWordWrap(true);
  auto* header = new QHBoxLayout;
  header->addWidget(image, 0, Qt::AlignTop);
  header->addWidget(intro, 1);

  // Rows of a label and its control; the time and cancel rows hold two pairs each.
  auto* grid = new QGridLayout;
  int row = 0;
  auto line = [&](const char* name) {
    auto* bevel = named(new QFrame(general), name);
    bevel->setFrameShape(QFrame::HLine);
    grid->addWidget(bevel, row++, 0, 1, 2);
  };
  auto labelled = [&](const char* text, const char* labelName, QWidget* control) {
    auto* label = named(new QLabel(qtText(text), general), labelName);
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row++, 1);
    return label;
  };
  if (use == TWinFaxOptionsUse::DeliveryInfo) {
    // The recipient's rows keep their sample texts: nothing fills them.
    grid->addWidget(named(new QLabel(qtText("To:"), general), "LabelTo"), row, 0);
    grid->addWidget(named(new QLabel(u"Recipient Name"_qs, general), "StaticTextTo"), row++, 1);
    grid->addWidget(named(new QLabel(qtText("Number:"), general), "LabelNumber"), row, 0);
    grid->addWidget(named(new QLabel(u"Fax Number"_qs, general), "StaticTextNumber"), row++, 1);
  }
  m_sendBy = named(new QComboBox(general), "ComboBoxSendBy");
  m_sendBy->setMinimumContentsLength(24);
  labelled("Se&nd by:", "LabelSendBy", m_sendBy);
  m_priority = named(new QComboBox(general), "ComboBoxPriority");
  auto* priorityRow = new QHBoxLayout;
  auto* labelPriority = named(new QLabel(qtText("&Priority:"), general), "LabelPriority");
  labelPriority->setBuddy(m_priority);
  grid->addWidget(labelPriority, row, 0);
  priorityRow->addWidget(m_priority);
  priorityRow->addStretch(1);
  grid->addLayout(priorityRow, row++, 1);
  line("Bevel1");
  m_deliver = named(new QComboBox(general), "ComboBoxDeliver");
  labelled("De&liver:", "LabelDeliver", m_deliver);

  // A label and picker pair of the time and cancel rows.
  auto pair = [&](QHBoxLayout* into, const char* text, const char* labelName, QWidget* picker,
                  const char* pickerName) {
    auto* label = named(new QLabel(qtText(text), general), labelName);
    label->setBuddy(named(picker, pickerName));
    into->addWidget(label);
    into->addWidget(picker);
    return label;
  };
  auto* whenRow = new QHBoxLayout;
  m_time = new QTimeEdit(general);
  m_date = new QDateEdit(general);
  m_labelTime = pair(whenRow, "&Time:", "LabelTime", m_time, "DateTimePickerTime");
  m_labelDate = pair(whenRow, "&Date:", "LabelDate", m_date, "DateTimePickerDate");
  whenRow->addStretch(1);
  grid->addLayout(whenRow, row++, 1);
  auto* cancelBy = named(new QCheckBox(qtText("&Cancel by:"), general), "CheckBoxCancelBy");
  auto* cancelRow = new QHBoxLayout;
  auto* cancelTime = new QTimeEdit(general);
  auto* cancelDate = new QDateEdit(general);
  auto* labelCancelTime =
      pair(cancelRow, "T&ime:", "LabelCancelTime", cancelTime, "DateTimePickerCancelTime");
  auto* labelCancelDate =
      pair(cancelRow, "D&ate:", "LabelCancelDate", cancelDate, "DateTimePickerCancelDate");
  cancelRow->addStretch(1);
  grid->addWidget(cancelBy, row, 0);
  grid->addLayout(cancelRow, row++, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{cancelBy, labelCancelTime, cancelTime,
                                                    labelCancelDate, cancelDate})
    w->setEnabled(false);
  line("Bevel2");
  m_billingCode = named(new QComboBox(general), "ComboBoxBillingCode");
  m_billingCode->setEditable(true);
  labelled("&Billing code:", "LabelBillingCode", m_billingCode);
  m_keywords = named(new QComboBox(general), "ComboBoxKeywords");
  m_keywords->setEditable(true);
  labelled("&Keywords:", "LabelKeywords", m_keywords);
  m_sendSecure = named(new QCheckBox(qtText("S&end secure:"), general), "CheckBoxSendSecure");
  m_sendSecure->setEnabled(false);
  m_editSendSecure = named(new QLineEdit(u"VIZEZIR7"_qs, general), "EditSendSecure");
  DisableControlEditing(m_editSendSecure);
  grid->addWidget(m_sendSecure, row, 0);
  grid->addWidget(m_editSendSecure, row++, 1);
  grid->setColumnStretch(1, 1);

  auto* page = new QVBoxLayout(general);
  page->addLayout(header);
  page->addLayout(grid);
  page->addStretch(1);

  auto* ok = named(new QPushButton(qtText("OK"), this), "BTN_OK");
  ok->setDefault(true);
  auto* cancel = named(new QPushButton(qtText("Cancel"), this), "BTN_CANCEL");
  m_apply = named(new QPushButton(qtText("Apply"), this), "BTN_APPLY");
  m_apply->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {ok, cancel, m_apply}) buttons->addWidget(b);
  auto* window = new QVBoxLayout(this);
  window->addWidget(pages);
  window->addLayout(buttons);
  // The window fits its texts: the off-peak caption may widen it, nothing narrows it.
  window->setSizeConstraint(QLayout::SetFixedSize);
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
    SetWinFaxHelpContexts();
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

void TFormWinFaxOptions::SetWinFaxHelpContexts() {
  std::error_code ec;
  const WideString helpFile = m_info.GetHelpFileName();
  if (!std::filesystem::is_regular_file(pathFromWide(helpFile), ec)) return;
  static constexpr std::pair<const char*, int> kContexts[] = {{"StaticTextTo", 336508},
                                                              {"StaticTextNumber", 336509},
                                                              {"ComboBoxSendBy", 336510},
                                                              {"ComboBoxPriority", 336790},
                                                              {"ComboBoxDeliver", 336794},
                                                              {"DateTimePickerTime", 336593},
                                                              {"DateTimePickerDate", 336595},
                                                              {"CheckBoxCancelBy", 336599},
                                                              {"DateTimePickerCancelTime", 336603},
                                                              {"DateTimePickerCancelDate", 336606},
                                                              {"ComboBoxBillingCode", 336084},
                                                              {"ComboBoxKeywords", 336521},
                                                              {"CheckBoxSendSecure", 335931},
                                                              {"EditSendSecure", 335934},
                                                              {"BTN_OK", 327681},
                                                              {"BTN_CANCEL", 327682}};
  // The recipient's rows exist only in the delivery-options window.
  for (const auto& [name, context] : kContexts)
    if (QWidget* control = findChild<QWidget*>(QString::fromLatin1(name)))
      control->setProperty("helpContext", context);
  setProperty("helpFile", QString::fromStdU16String(helpFile));
}

void TFormWinFaxOptions::SetModified(bool on) {
  if (m_modified == on && m_apply->isEnabled() == on) return;
  m_modified = on;
  m_apply->setEnabled(on);
}

void TFormWinFaxOptions::UpdateDeliveryControls() {
  const int index = m_deliver->currentIndex();
  if (index == kDeliverAt) {
    m_labelTime->setText(qtText("&Time:"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_labelTime, m_time, m_labelDate, m_date})
      w->show();
  } else if (index == kDeliverOffPeak) {
    m_labelTime->setText(QString::fromStdU16String(
        OffPeakCaption(m_info.GetEndPeakTime(), m_info.GetBeginPeakTime())));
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
  TQdxDialog::keyPressEvent(event);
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
