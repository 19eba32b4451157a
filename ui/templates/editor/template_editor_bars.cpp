// The template editor's bars: the mail-merge bar with its Show menu, the e-mail header
// (From, To, Subject, the attachments) and the special-field bar, and the header's
// rows as the Show menu's ticks and the output type arrange them.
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
#include "ui/framework/mm_help.h"
#include "ui/templates/editor/field_commands.h"
#include "ui/templates/editor/template_editor.h"

namespace qdx {
namespace {

// The attachment list's height: four names a line, at least one line.
constexpr int kRowsPerLine = 4;
constexpr int kLineHeight = 22;

}  // namespace

void TTemplateEditor::buildMenuToolbar() {
  m_menuBar = NewNamed<QToolBar>("twMailMergeMenu", this);
  m_menuBar->setWindowTitle(QStringLiteral("Mail Merge Toolbar"));
  m_cmdInsertQdxField =
      NewToolButton(m_menuBar, "cmdInsertQdxField", QStringLiteral("Insert QDX Field "),
                    "Insert Ombrex CRM Merge Field");
  m_cmdInsertQdxField->setPopupMode(QToolButton::InstantPopup);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdAddAttachment = NewToolButton(m_menuBar, "cmdAddAttachment", QString(), "Insert File");
  m_cmdAddAttachment->setIcon(QIcon(QStringLiteral(":/glyphs/open.xpm")));
  m_cmdAddAttachment->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_cmdAddQDXAttachment =
      NewToolButton(m_menuBar, "cmdAddQDXAttachment", QString(), "Insert Ombrex CRM Library File");
  m_cmdAddQDXAttachment->setIcon(QIcon(QStringLiteral(":/glyphs/openqdx.xpm")));
  m_cmdAddQDXAttachment->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdSaveAndClose =
      NewToolButton(m_menuBar, "cmdSaveAndClose", QStringLiteral("Save and Close "), nullptr);
  m_cmdSave = NewToolButton(m_menuBar, "cmdSave", QString(), "Save");
  m_cmdSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  m_cmdSave->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdShow = NewToolButton(m_menuBar, "cmdShow", QStringLiteral("Show "), nullptr);
  auto* show = NewNamed<QMenu>("mnuShow", m_cmdShow);
  m_mniFrom = NewMenuItem(show, "mniFrom", QStringLiteral("From:"));
  m_mniFrom->setVisible(false);
  m_mniTo = NewMenuItem(show, "mniTo", QStringLiteral("To:"));
  m_mniSubject = NewMenuItem(show, "mniSubject", QStringLiteral("Subject:"));
  m_mniAttachments = NewMenuItem(show, "mniAttachments", QStringLiteral("Attachments:"));
  for (QAction* item : {m_mniFrom, m_mniTo, m_mniSubject, m_mniAttachments})
    item->setCheckable(true);
  setShowChecks(false, true, true, true);
  for (QAction* item : {m_mniFrom, m_mniTo, m_mniSubject, m_mniAttachments})
    connect(item, &QAction::toggled, this, [this] { ArrangeHeader(); });
  m_cmdShow->setMenu(show);
  m_cmdShow->setPopupMode(QToolButton::InstantPopup);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cbTextType = NewNamed<QComboBox>("cbTextType", m_menuBar);
  m_cbTextType->setToolTip(QStringLiteral("Message Format"));
  FillEmailFormats(*m_cbTextType);
  m_cbTextType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_menuBar->addWidget(m_cbTextType);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdPreview = NewToolButton(m_menuBar, "cmdPreview", QStringLiteral("Preview...."),
                               "Preview Merged Template");
  m_cmdPreview->setEnabled(false);
  m_cmdQDXMailMerge =
      NewToolButton(m_menuBar, "cmdQDXMailMerge", QStringLiteral("QDX Mail Merge "),
                    "Launch Mail Merge Using Current Template (Saves And Closes Template)");
  m_cmdQDXMailMerge->setEnabled(false);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdHelp = NewToolButton(m_menuBar, "cmdHelp", QString(), nullptr);
  m_cmdHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  m_cmdHelp->setToolButtonStyle(Qt::ToolButtonIconOnly);

  // The button each separator follows (the format box for the fifth).
  QToolButton* before[] = {
      m_cmdInsertQdxField, m_cmdAddQDXAttachment, m_cmdSave, m_cmdShow, nullptr, m_cmdQDXMailMerge};
  for (std::size_t i = 0; i < m_separators.size(); ++i) {
    QWidget* button = before[i] ? static_cast<QWidget*>(before[i]) : m_cbTextType;
    for (QAction* action : m_menuBar->actions())
      if (m_menuBar->widgetForAction(action) == button) m_separators[i].first = action;
  }

  connect(m_cmdSave, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdSaveClick(); }); });
  connect(m_cmdSaveAndClose, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdSaveAndCloseClick(); }); });
  connect(m_cmdQDXMailMerge, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdQDXMailMergeClick(); }); });
  connect(m_cmdPreview, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdPreviewClick(); }); });
  connect(m_cmdAddAttachment, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdAddAttachmentClick(); }); });
  connect(m_cmdAddQDXAttachment, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdAddQDXAttachmentClick(); }); });
  connect(m_cmdHelp, &QToolButton::clicked, this,
          [this] { ShowHelpFor(this, property("helpContext").toInt()); });
}

void TTemplateEditor::buildHeader() {
  m_header = NewNamed<QToolBar>("twAttachments", this);
  m_header->setWindowTitle(QStringLiteral("Attachments Toolbar"));
  auto* rows = new QWidget(m_header);
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(4, 2, 20, 2);
  grid->setVerticalSpacing(2);
  m_lbFrom = NewLabel("lbFrom", QStringLiteral("From:"), rows);
  m_edFrom = NewEdit("edFrom", 0, rows);
  m_cmdFrom = NewNamed<QToolButton>("cmdFrom", rows);
  m_cmdFrom->setIcon(QIcon(QStringLiteral(":/glyphs/wab.xpm")));
  m_lbTo = NewLabel("lbTo", QStringLiteral("To:"), rows);
  m_edTo = NewEdit("edTo", 0, rows);
  m_edTo->setText(QStringLiteral("<CONTACT_EMAIL>"));
  m_edTo->setEnabled(false);
  m_lbSubject = NewLabel("lbSubject", QStringLiteral("Subject:"), rows);
  m_edSubject = NewEdit("edSubject", 0, rows);
  m_lbAttachments = NewLabel("lbAttachments", QStringLiteral("Attachment(s):"), rows);
  m_lvAttachments = NewNamed<QListWidget>("lvAttachments", rows);
  m_lvAttachments->setViewMode(QListView::ListMode);
  m_lvAttachments->setFlow(QListView::LeftToRight);
  m_lvAttachments->setWrapping(true);
  m_lvAttachments->setResizeMode(QListView::Adjust);
  m_lvAttachments->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* remove = NewAction(m_lvAttachments, "Delete1", QStringLiteral("Remove"));
  QAction* open = NewAction(m_lvAttachments, "Open1", QStringLiteral("Open"));
  m_lvAttachments->addAction(open);
  m_lvAttachments->addAction(remove);
  m_lvAttachments->installEventFilter(this);
  connect(remove, &QAction::triggered, this, [this] { runCommand([this] { Delete1Click(); }); });
  connect(open, &QAction::triggered, this, [this] { runCommand([this] { Open1Click(); }); });
  connect(m_lvAttachments, &QListWidget::itemDoubleClicked, this,
          [this] { runCommand([this] { Open1Click(); }); });

  grid->addWidget(m_lbFrom, 0, 0);
  grid->addWidget(m_edFrom, 0, 1);
  grid->addWidget(m_cmdFrom, 0, 2);
  grid->addWidget(m_lbTo, 1, 0);
  grid->addWidget(m_edTo, 1, 1, 1, 2);
  grid->addWidget(m_lbSubject, 2, 0);
  grid->addWidget(m_edSubject, 2, 1, 1, 2);
  grid->addWidget(m_lbAttachments, 3, 0, Qt::AlignTop);
  grid->addWidget(m_lvAttachments, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  m_header->addWidget(rows);
  m_header->setVisible(false);
  updateListHeight();
  connect(m_cmdFrom, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdFromClick(); }); });
}

void TTemplateEditor::buildWordToolbar() {
  m_wordBar = NewNamed<QToolBar>("twWord", this);
  m_wordBar->setWindowTitle(QStringLiteral("Special Toolbar"));
  m_cmdWordMenu =
      NewToolButton(m_wordBar, "cmdWordMenu", QStringLiteral("Show Word Menu"), nullptr);
  m_btnInsertSpecial = NewToolButton(m_wordBar, "BTN_INSERTSPECIAL",
                                     QStringLiteral("Insert Special Field"), nullptr);
  m_btnEditFields =
      NewToolButton(m_wordBar, "BTN_EDITFIELDS", QStringLiteral("Edit Fields"), nullptr);
  m_btnEmailOptions =
      NewToolButton(m_wordBar, "BTN_EMAILOPTIONS", QStringLiteral("E-mail Options"), nullptr);
  m_btnEmailOptions->setEnabled(false);
  connect(m_cmdWordMenu, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdWordMenuClick(); }); });
  auto* special = NewNamed<QMenu>("PopupMenuSpecialField", m_btnInsertSpecial);
  FillSpecialFieldMenu(*special, [this](TSpecialField field) {
    runCommand([this, field] {
      RunFieldEditorCommand(Document(), this, m_fieldEditor, m_mainTable, field);
    });
  });
  m_btnInsertSpecial->setMenu(special);
  m_btnInsertSpecial->setPopupMode(QToolButton::InstantPopup);
  connect(m_btnEditFields, &QToolButton::clicked, this,
          [this] { runCommand([this] { BTN_EDITFIELDSClick(); }); });
  connect(m_btnEmailOptions, &QToolButton::clicked, this,
          [this] { runCommand([this] { BTN_EMAILOPTIONSClick(); }); });
}

void TTemplateEditor::setShowChecks(bool from, bool to, bool subject, bool attachments) {
  const QSignalBlocker blockFrom(m_mniFrom), blockTo(m_mniTo), blockSubject(m_mniSubject),
      blockAttachments(m_mniAttachments);
  m_mniFrom->setChecked(from);
  m_mniTo->setChecked(to);
  m_mniSubject->setChecked(subject);
  m_mniAttachments->setChecked(attachments);
}

void TTemplateEditor::ArrangeHeader() {
  setUpdatesEnabled(false);
  const std::pair<QAction*, std::vector<QWidget*>> rows[] = {
      {m_mniFrom, {m_lbFrom, m_edFrom, m_cmdFrom}},
      {m_mniTo, {m_lbTo, m_edTo}},
      {m_mniSubject, {m_lbSubject, m_edSubject}},
      {m_mniAttachments, {m_lbAttachments, m_lvAttachments}},
  };
  for (const auto& [item, controls] : rows)
    for (QWidget* control : controls) control->setVisible(item->isChecked());
  updateListHeight();
  m_header->adjustSize();
  setUpdatesEnabled(true);
}

void TTemplateEditor::updateSeparators() {
  for (const auto& [button, separator] : m_separators)
    if (button && separator) separator->setVisible(button->isVisible());
}

void TTemplateEditor::updateListHeight() {
  const int lines = std::max(1, (m_lvAttachments->count() + kRowsPerLine - 1) / kRowsPerLine);
  m_lvAttachments->setFixedHeight(lines * kLineHeight + 2 * m_lvAttachments->frameWidth() + 4);
}

}  // namespace qdx
