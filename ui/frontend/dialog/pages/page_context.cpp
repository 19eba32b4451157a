#include "ui/frontend/dialog/pages/page_context.h"

#include <QGuiApplication>

#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/translator.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

// Above the dialog and the windows it opens.
constexpr int kWaitWindowRaise = 32;

}  // namespace

void ShowWarning(QWidget& form, const char* text) {
  MessageDlgCentered(qtWindowHandle(&form), true, mrOk, 0, {mbOK}, mtWarning, TranslateToWide(text),
                     u"");
}

TWaitScope::TWaitScope(TFakeWindow& wait, const char* message) : m_wait(&wait) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  m_wait->SetMessageText(tx(message));
  m_wait->Center(kWaitWindowRaise);
  m_wait->show();
  m_wait->raise();
}

void TWaitScope::Release() {
  if (!m_wait) return;
  m_wait->hide();
  QGuiApplication::restoreOverrideCursor();
  m_wait = nullptr;
}

}  // namespace qdx
