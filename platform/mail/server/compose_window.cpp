#include "platform/mail/server/compose_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/mail/mapi_message.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"

namespace qdx::mail::server {

namespace {

constexpr char16_t kWindowClass[] = u"MailComposeWindow";

QString qs(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

// A recipient as its line shows it: "name <address>", the name alone when it
// already holds the address (an unresolved "name <address>" entry), or the address.
std::u16string recipientText(const PropMap& row) {
  const std::u16string name = textProp(row, PR_DISPLAY_NAME);
  const std::u16string address = textProp(row, PR_EMAIL_ADDRESS);
  if (address.empty() || name.find(address) != std::u16string::npos) return name;
  if (name.empty()) return address;
  return name + u" <" + address + u">";
}

std::u16string recipientsLine(const StoredMessage& message, LONG type) {
  std::u16string line;
  for (const PropMap& row : message.recipients) {
    if (longProp(row, PR_RECIPIENT_TYPE, MAPI_TO) != type) continue;
    if (!line.empty()) line += u"; ";
    line += recipientText(row);
  }
  return line;
}

// The line's entries as recipient rows of type; an entry without an address keeps
// its name, for the address book to resolve.
std::vector<PropMap> rowsFromLine(const std::u16string& line, LONG type) {
  std::vector<PropMap> rows;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(u';', start);
    if (end == std::u16string::npos) end = line.size();
    std::u16string entry = line.substr(start, end - start);
    start = end + 1;
    const auto first = entry.find_first_not_of(u" \t");
    if (first == std::u16string::npos) continue;
    entry = entry.substr(first, entry.find_last_not_of(u" \t") - first + 1);
    PropMap row;
    setProp(row, PR_DISPLAY_NAME, entry);
    resolveRecipient(row, entry);
    setProp(row, PR_RECIPIENT_TYPE, int32_t(type));
    rows.push_back(std::move(row));
  }
  return rows;
}

class ComposeWindow final : public QWidget {
 public:
  ComposeWindow(State state, Message message)
      : m_state(std::move(state)), m_message(std::move(message)) {
    setObjectName(QStringLiteral("MailComposeWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    const PropMap& props = m_message->props;
    const std::u16string subject = textProp(props, PR_SUBJECT);
    setWindowTitle(qs((subject.empty() ? std::u16string(u"Untitled") : subject) + u" - Message"));

    auto* form = new QFormLayout;
    const Mailbox self = selfMailbox();
    m_from =
        line(form, "From",
             "From:", self.name.empty() ? self.address : self.name + u" <" + self.address + u">");
    m_from->setReadOnly(true);
    const LONG types[] = {MAPI_TO, MAPI_CC, MAPI_BCC};
    const char* names[] = {"To", "Cc", "Bcc"};
    const char* labels[] = {"To:", "Cc:", "Bcc:"};
    for (int i = 0; i < 3; ++i) {
      m_lines[i] = line(form, names[i], labels[i], recipientsLine(*m_message, types[i]));
      m_shown[i] = m_lines[i]->text();
    }
    m_subject = line(form, "Subject", "Subject:", subject);

    m_body = new QTextEdit;
    m_body->setObjectName(QStringLiteral("Body"));
    m_html = findProp(props, PR_HTML) != nullptr;
    if (m_html)
      m_body->setHtml(qs(htmlFromPropBytes(binaryProp(props, PR_HTML))));
    else
      m_body->setPlainText(qs(textProp(props, PR_BODY)));
    m_body->document()->setModified(false);

    auto* send = new QPushButton(QStringLiteral("Send"));
    send->setObjectName(QStringLiteral("Send"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("Close"));
    QObject::connect(send, &QPushButton::clicked, this, [this] { Send(); });
    QObject::connect(close, &QPushButton::clicked, this, [this] { QWidget::close(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(send);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(form);
    layout->addWidget(m_body, 1);
    resize(640, 480);

    m_handle = registerQtWindow(this, kWindowClass);
    m_state->inspectors.push_back({m_message, m_handle});
    // While a window is open the application runs, as far as others can tell.
    if (m_state->inspectors.size() == 1) {
      const ComPtr<OlApplication> application = makeObject<OlApplication>(m_state);
      RegisterActiveObject(static_cast<IDispatch*>(application.get()), CLSID_OutlookApplication,
                           ACTIVEOBJECT_STRONG, &m_state->runningRegistration);
    }
  }

  ~ComposeWindow() override { leave(); }

 protected:
  // Closing without sending keeps what was written as a draft.
  void closeEvent(QCloseEvent* event) override {
    if (!m_sent) {
      try {
        storeFields();
        m_state->store->save(*m_message);
      } catch (const std::exception& e) {
        report(e);
        event->ignore();
        return;
      }
    }
    event->accept();
    leave();
  }

 private:
  // A closed window is no inspector any more, even before it is deleted.
  void leave() {
    if (m_left) return;
    m_left = true;
    auto& open = m_state->inspectors;
    open.erase(std::remove_if(open.begin(), open.end(),
                              [this](const OpenInspector& o) { return o.window == m_handle; }),
               open.end());
    if (open.empty() && m_state->runningRegistration) {
      // The registration holds the application, which holds this state: take it first.
      const DWORD registration = std::exchange(m_state->runningRegistration, 0);
      RevokeActiveObject(registration, nullptr);
    }
  }

  QLineEdit* line(QFormLayout* form, const char* name, const char* label,
                  const std::u16string& text) {
    auto* edit = new QLineEdit(qs(text));
    edit->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(label), edit);
    return edit;
  }

  // The window's fields into the item; lines left as shown keep their rows whole.
  void storeFields() {
    PropMap& props = m_message->props;
    setProp(props, PR_SUBJECT, m_subject->text().toStdU16String());
    const LONG types[] = {MAPI_TO, MAPI_CC, MAPI_BCC};
    for (int i = 0; i < 3; ++i) {
      if (m_lines[i]->text() == m_shown[i]) continue;
      auto& rows = m_message->recipients;
      rows.erase(std::remove_if(rows.begin(), rows.end(),
                                [&](const PropMap& row) {
                                  return longProp(row, PR_RECIPIENT_TYPE, MAPI_TO) == types[i];
                                }),
                 rows.end());
      for (PropMap& row : rowsFromLine(m_lines[i]->text().toStdU16String(), types[i]))
        rows.push_back(std::move(row));
      m_shown[i] = m_lines[i]->text();
    }
    // Entries typed as "name <address>" and never resolved get their address now.
    for (PropMap& row : m_message->recipients)
      if (textProp(row, PR_EMAIL_ADDRESS).empty())
        resolveRecipient(row, textProp(row, PR_DISPLAY_NAME));
    if (!m_body->document()->isModified()) return;
    if (m_html) {
      setProp(props, PR_HTML, htmlPropBytes(m_body->toHtml().toStdU16String()));
    } else {
      props.erase(propId(PR_HTML));
    }
    setProp(props, PR_BODY, m_body->toPlainText().toStdU16String());
    m_body->document()->setModified(false);
  }

  void Send() {
    try {
      storeFields();
      m_state->store->save(*m_message);
      submitStoredMessage(*m_state->store, *m_message, *m_state->submission);
    } catch (const std::exception& e) {
      report(e);
      return;
    }
    m_sent = true;
    close();
  }

  void report(const std::exception& e) {
    const std::u16string text = utf8ToUtf16(e.what());
    MessageBoxW(m_handle, text.c_str(), u"Outlook", MB_OK | MB_ICONERROR);
  }

  State m_state;
  Message m_message;
  HWND m_handle = nullptr;
  bool m_html = false;
  bool m_sent = false;
  bool m_left = false;
  QLineEdit* m_from = nullptr;
  QLineEdit* m_lines[3] = {};
  QString m_shown[3];
  QLineEdit* m_subject = nullptr;
  QTextEdit* m_body = nullptr;
};

}  // namespace

bool openComposeWindow(const State& state, const Message& message) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  auto* window = new ComposeWindow(state, message);
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

}  // namespace qdx::mail::server
