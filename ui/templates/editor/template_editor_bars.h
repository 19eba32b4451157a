// The template editor's bars: the mail-merge bar with its Show menu, the e-mail header
// (From, To, Subject, the attachments) and the special-field bar, and the header's
// rows as the Show menu's ticks arrange them. Built on the editor's window, which
// wires the buttons to its commands; they never see the editor's header. GUI thread
// only.
#pragma once

#include <QObject>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace qdx {

class TTemplateEditorBars : public QObject {
 public:
  // Makes the three bars on form, in their order: "twMailMergeMenu", "twAttachments"
  // (hidden until an output type shows it) and "twWord".
  explicit TTemplateEditorBars(QWidget& form);

  void SetShowChecks(bool from, bool to, bool subject, bool attachments);
  // Shows the header's rows whose Show item is ticked.
  void ArrangeHeader();
  // A separator shows only with the button it follows.
  void UpdateSeparators();

  // The controls, named in the window as the tests and the translator find them.
  QToolBar* menuBar = nullptr;
  QToolBar* header = nullptr;
  QToolBar* wordBar = nullptr;
  QToolButton* cmdInsertQdxField = nullptr;
  QToolButton* cmdAddAttachment = nullptr;
  QToolButton* cmdAddQDXAttachment = nullptr;
  QToolButton* cmdSaveAndClose = nullptr;
  QToolButton* cmdSave = nullptr;
  QToolButton* cmdShow = nullptr;
  QComboBox* cbTextType = nullptr;
  QToolButton* cmdPreview = nullptr;
  QToolButton* cmdQDXMailMerge = nullptr;
  QToolButton* cmdHelp = nullptr;
  QAction* mniFrom = nullptr;
  QAction* mniTo = nullptr;
  QAction* mniSubject = nullptr;
  QAction* mniAttachments = nullptr;
  QLabel* lbFrom = nullptr;
  QLineEdit* edFrom = nullptr;
  QToolButton* cmdFrom = nullptr;
  QLabel* lbTo = nullptr;
  QLineEdit* edTo = nullptr;
  QLabel* lbSubject = nullptr;
  QLineEdit* edSubject = nullptr;
  QLabel* lbAttachments = nullptr;
  QListWidget* lvAttachments = nullptr;
  // The list's context menu: "Delete1" (Remove) and "Open1".
  QAction* removeAttachment = nullptr;
  QAction* openAttachment = nullptr;
  QToolButton* cmdWordMenu = nullptr;
  QToolButton* btnInsertSpecial = nullptr;
  QMenu* specialFields = nullptr;
  QToolButton* btnEditFields = nullptr;
  QToolButton* btnEmailOptions = nullptr;

 private:
  void buildMenuToolbar();
  void buildHeader();
  void buildWordToolbar();

  QWidget& m_form;
  // Each separator follows the button it is paired with.
  std::vector<std::pair<QAction*, QAction*>> m_separators;
};

}  // namespace qdx
