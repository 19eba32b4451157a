#include "ui/templates/editor/template_editor_bars.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "ui/framework/form_builder.h"
#include "ui/templates/editor/template_editor_attachments.h"
#include "ui/templates/editor/template_properties.h"

namespace qdx {

TTemplateEditorBars::TTemplateEditorBars(QWidget& form) : m_form(form) {
  buildMenuToolbar();
  buildHeader();
  buildWordToolbar();
}

void TTemplateEditorBars::buildMenuToolbar() {
  menuBar = NewNamed<QToolBar>("twMailMergeMenu", &m_form);
  menuBar->setWindowTitle(QStringLiteral("Mail Merge Toolbar"));
  cmdInsertQdxField =
      NewToolButton(menuBar, "cmdInsertQdxField", QStringLiteral("Insert QDX Field "),
                    "Insert Ombrex CRM Merge Field");
  cmdInsertQdxField->setPopupMode(QToolButton::InstantPopup);
  m_separators.emplace_back(nullptr, menuBar->addSeparator());
  cmdAddAttachment = NewToolButton(menuBar, "cmdAddAttachment", QString(), "Insert File");
  cmdAddAttachment->setIcon(QIcon(QStringLiteral(":/glyphs/open.xpm")));
  cmdAddAttachment->setToolButtonStyle(Qt::ToolButtonIconOnly);
  cmdAddQDXAttachment =
      NewToolButton(menuBar, "cmdAddQDXAttachment", QString(), "Insert Ombrex CRM Library File");
  cmdAddQDXAttachment->setIcon(QIcon(QStringLiteral(":/glyphs/openqdx.xpm")));
  cmdAddQDXAttachment->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_separators.emplace_back(nullptr, menuBar->addSeparator());
  cmdSaveAndClose =
      NewToolButton(menuBar, "cmdSaveAndClose", QStringLiteral("Save and Close "), nullptr);
  cmdSave = NewToolButton(menuBar, "cmdSave", QString(), "Save");
  cmdSave->setIcon(m_form.style()->standardIcon(QStyle::SP_DialogSaveButton));
  cmdSave->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_separators.emplace_back(nullptr, menuBar->addSeparator());
  cmdShow = NewToolButton(menuBar, "cmdShow", QStringLiteral("Show "), nullptr);
  auto* show = NewNamed<QMenu>("mnuShow", cmdShow);
  mniFrom = NewMenuItem(show, "mniFrom", QStringLiteral("From:"));
  mniFrom->setVisible(false);
  mniTo = NewMenuItem(show, "mniTo", QStringLiteral("To:"));
  mniSubject = NewMenuItem(show, "mniSubject", QStringLiteral("Subject:"));
  mniAttachments = NewMenuItem(show, "mniAttachments", QStringLiteral("Attachments:"));
  for (QAction* item : {mniFrom, mniTo, mniSubject, mniAttachments}) item->setCheckable(true);
  SetShowChecks(false, true, true, true);
  for (QAction* item : {mniFrom, mniTo, mniSubject, mniAttachments})
    connect(item, &QAction::toggled, this, [this] { ArrangeHeader(); });
  cmdShow->setMenu(show);
  cmdShow->setPopupMode(QToolButton::InstantPopup);
  m_separators.emplace_back(nullptr, menuBar->addSeparator());
  cbTextType = NewNamed<QComboBox>("cbTextType", menuBar);
  cbTextType->setToolTip(QStringLiteral("Message Format"));
  FillEmailFormats(*cbTextType);
  cbTextType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  menuBar->addWidget(cbTextType);
  m_separators.emplace_back(nullptr, menuBar->addSeparator());
  cmdPreview = NewToolButton(menuBar, "cmdPreview", QStringLiteral("Preview...."),
                             "Preview Merged Template");
  cmdPreview->setEnabled(false);
  cmdQDXMailMerge =
      NewToolButton(menuBar, "cmdQDXMailMerge", QStringLiteral("QDX Mail Merge "),
                    "Launch Mail Merge Using Current Template (Saves And Closes Template)");
  cmdQDXMailMerge->setEnabled(false);
  m_separators.emplace_back(nullptr, menuBar->addSeparator());
  cmdHelp = NewToolButton(menuBar, "cmdHelp", QString(), nullptr);
  cmdHelp->setIcon(m_form.style()->standardIcon(QStyle::SP_DialogHelpButton));
  cmdHelp->setToolButtonStyle(Qt::ToolButtonIconOnly);

  // The button each separator follows (the format box for the fifth).
  QToolButton* before[] = {cmdInsertQdxField, cmdAddQDXAttachment, cmdSave, cmdShow,
                           nullptr,           cmdQDXMailMerge};
  for (std::size_t i = 0; i < m_separators.size(); ++i) {
    QWidget* button = before[i] ? static_cast<QWidget*>(before[i]) : cbTextType;
    for (QAction* action : menuBar->actions())
      if (menuBar->widgetForAction(action) == button) m_separators[i].first = action;
  }
}

void TTemplateEditorBars::buildHeader() {
  header = NewNamed<QToolBar>("twAttachments", &m_form);
  header->setWindowTitle(QStringLiteral("Attachments Toolbar"));
  auto* rows = new QWidget(header);
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(4, 2, 20, 2);
  grid->setVerticalSpacing(2);
  lbFrom = NewLabel("lbFrom", QStringLiteral("From:"), rows);
  edFrom = NewEdit("edFrom", 0, rows);
  cmdFrom = NewNamed<QToolButton>("cmdFrom", rows);
  cmdFrom->setIcon(QIcon(QStringLiteral(":/glyphs/wab.xpm")));
  lbTo = NewLabel("lbTo", QStringLiteral("To:"), rows);
  edTo = NewEdit("edTo", 0, rows);
  edTo->setText(QStringLiteral("<CONTACT_EMAIL>"));
  edTo->setEnabled(false);
  lbSubject = NewLabel("lbSubject", QStringLiteral("Subject:"), rows);
  edSubject = NewEdit("edSubject", 0, rows);
  lbAttachments = NewLabel("lbAttachments", QStringLiteral("Attachment(s):"), rows);
  lvAttachments = NewNamed<QListWidget>("lvAttachments", rows);
  lvAttachments->setViewMode(QListView::ListMode);
  lvAttachments->setFlow(QListView::LeftToRight);
  lvAttachments->setWrapping(true);
  lvAttachments->setResizeMode(QListView::Adjust);
  lvAttachments->setContextMenuPolicy(Qt::ActionsContextMenu);
  removeAttachment = NewAction(lvAttachments, "Delete1", QStringLiteral("Remove"));
  openAttachment = NewAction(lvAttachments, "Open1", QStringLiteral("Open"));
  lvAttachments->addAction(openAttachment);
  lvAttachments->addAction(removeAttachment);

  grid->addWidget(lbFrom, 0, 0);
  grid->addWidget(edFrom, 0, 1);
  grid->addWidget(cmdFrom, 0, 2);
  grid->addWidget(lbTo, 1, 0);
  grid->addWidget(edTo, 1, 1, 1, 2);
  grid->addWidget(lbSubject, 2, 0);
  grid->addWidget(edSubject, 2, 1, 1, 2);
  grid->addWidget(lbAttachments, 3, 0, Qt::AlignTop);
  grid->addWidget(lvAttachments, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  header->addWidget(rows);
  header->setVisible(false);
  FitAttachmentList(*lvAttachments);
}

void TTemplateEditorBars::buildWordToolbar() {
  wordBar = NewNamed<QToolBar>("twWord", &m_form);
  wordBar->setWindowTitle(QStringLiteral("Special Toolbar"));
  cmdWordMenu = NewToolButton(wordBar, "cmdWordMenu", QStringLiteral("Show Word Menu"), nullptr);
  btnInsertSpecial =
      NewToolButton(wordBar, "BTN_INSERTSPECIAL", QStringLiteral("Insert Special Field"), nullptr);
  btnEditFields = NewToolButton(wordBar, "BTN_EDITFIELDS", QStringLiteral("Edit Fields"), nullptr);
  btnEmailOptions =
      NewToolButton(wordBar, "BTN_EMAILOPTIONS", QStringLiteral("E-mail Options"), nullptr);
  btnEmailOptions->setEnabled(false);
  specialFields = NewNamed<QMenu>("PopupMenuSpecialField", btnInsertSpecial);
  btnInsertSpecial->setMenu(specialFields);
  btnInsertSpecial->setPopupMode(QToolButton::InstantPopup);
}

void TTemplateEditorBars::SetShowChecks(bool from, bool to, bool subject, bool attachments) {
  const QSignalBlocker blockFrom(mniFrom), blockTo(mniTo), blockSubject(mniSubject),
      blockAttachments(mniAttachments);
  mniFrom->setChecked(from);
  mniTo->setChecked(to);
  mniSubject->setChecked(subject);
  mniAttachments->setChecked(attachments);
}

void TTemplateEditorBars::ArrangeHeader() {
  m_form.setUpdatesEnabled(false);
  const std::pair<QAction*, std::vector<QWidget*>> rows[] = {
      {mniFrom, {lbFrom, edFrom, cmdFrom}},
      {mniTo, {lbTo, edTo}},
      {mniSubject, {lbSubject, edSubject}},
      {mniAttachments, {lbAttachments, lvAttachments}},
  };
  for (const auto& [item, controls] : rows)
    for (QWidget* control : controls) control->setVisible(item->isChecked());
  FitAttachmentList(*lvAttachments);
  header->adjustSize();
  m_form.setUpdatesEnabled(true);
}

void TTemplateEditorBars::UpdateSeparators() {
  for (const auto& [button, separator] : m_separators)
    if (button && separator) separator->setVisible(button->isVisible());
}

}  // namespace qdx
