#include "ui/frontend/dialog/pages/file_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/dialog/pages/page_context.h"

namespace qdx {

using namespace mail_merge_msg;

TFilePage::TFilePage(TPageContext& context) : m_context(context) {
  setObjectName(QStringLiteral("TabSheetFile"));
  auto* layout = new QGridLayout(this);
  m_fileDirectory = NewButtonEdit("EditFileDirectory", gtOpen);
  m_fileDirectory->setReadOnly(true);
  layout->addWidget(new QLabel(QStringLiteral("Directory:")), 0, 0);
  layout->addWidget(m_fileDirectory, 0, 1);
  layout->setRowStretch(1, 1);
  m_fileDirectory->OnButtonClick = [this](TButtonEdit*) { EditFileDirectoryButtonClick(); };
  m_fileDirectory->installEventFilter(this);
}

bool TFilePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_fileDirectory && event->type() == QEvent::MouseButtonDblClick &&
      m_fileDirectory->isEnabled()) {
    EditFileDirectoryButtonClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFilePage::ShowPage() {
  m_context.Merge.setEnabled(true);
  // Without a user there is no stored folder: the documents folder stands in.
  const WideString& userID = m_context.Session.UserID;
  WideString folder;
  if (userID.empty())
    folder = GetSystemPathW(u"PersonalData");
  else
    Reported([&] { folder = TMailMergeUIOptions(userID).GetFileDirectory(); });
  m_fileDirectory->setText(qs(folder));
  if (m_context.Form.isVisible()) m_fileDirectory->setFocus();
}

void TFilePage::EnablePage() {
  setEnabled(true);
  EnableControlEditing(m_fileDirectory, EditMode::ReadOnly, ReadOnlyLook::Plain);
  m_context.Merge.setEnabled(true);
}

void TFilePage::DisablePage() {
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    DisableControlEditing(control);
  m_context.Merge.setEnabled(false);
}

void TFilePage::SaveOptions(TMailMergeUIOptions& options) const {
  if (!m_fileDirectory->text().isEmpty()) options.SetFileDirectory(ws(m_fileDirectory->text()));
}

void TFilePage::Gather(TMergeChoices& c) const {
  c.FileDirectory = ws(m_fileDirectory->text());
}

void TFilePage::EditFileDirectoryButtonClick() {
  WideString folder = m_lastDirectory;
  if (!WideSelectDirectory(qtWindowHandle(&m_context.Form), TranslateToWide(kBrowseForFolder),
                           TranslateToWide(kSelectOutputDirectory), folder))
    return;
  m_lastDirectory = folder;
  m_fileDirectory->setText(qs(folder));
}

}  // namespace qdx
