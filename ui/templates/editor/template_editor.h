// TTemplateEditor: the window in which a user edits a Word template, or one merged
// document of a finished merge, in the document framer, with the product's toolbars
// around it: the insert-field menu, the e-mail header (From, To, Subject and the
// attachments), the special fields and the field editor, preview, merge and save. The
// template manager creates one per edit, sets its inputs and handlers, runs it with
// ShowModal and reads the modal result. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "shared/cookies.h"
#include "shared/wide_exception.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/messages.h"
#include "ui/framework/owner_window.h"
#include "ui/templates/editor/edit_info.h"
#include "ui/templates/editor/template_editor_attachments.h"
#include "ui/templates/editor/template_properties.h"
#include "ui/templates/storage/template_attachments.h"

struct IDispatch;

namespace qdx {

class TFieldMenus;
class TFormFieldEditor;
class TFramerControl;
class TTemplateEditorAttachments;
class TTemplateEditorBars;

class ETemplateEditorError : public EWideException {
 public:
  using EWideException::EWideException;
};

// The editor's two modes: a template, or a merged document before it goes out.
enum cEditMode { idtEditBefore = 0, idtEditAfter = 1 };

namespace template_editor_msg {
inline constexpr char kErrorOpening[] = "Error Opening word file:";
inline constexpr char kOpenAndDisplay[] = "Error opening and displaying the template. File: ";
inline constexpr char kFieldsNotRelated[] =
    "This form contains merge fields that are not related to the current main table and could "
    "not be saved.  Please remove these fields.";
inline constexpr char kSaveChanges[] = "Would you like to save your changes to Ombrex CRM?";
// Closing after a save that was refused: the same save would only be refused again.
inline constexpr char kDiscardUnsaved[] =
    "Your changes have not been saved; they are still in the editor. Discard them and close "
    "the editor?";
inline constexpr char kCloseInsertDialog[] =
    "An error occurred while closing or destroying the QDX Insert Field Dialog. ";
}  // namespace template_editor_msg

// Posted to the framer's window: the control shows Word's menu.
inline constexpr UINT kShowWordMenuMessage = 33071;

class TTemplateEditor : public TQdxDialog {
 public:
  // How a file is handed to the desktop: the shell's result (above 32 on success).
  using TShellOpen = std::function<std::intptr_t(WideStringView file)>;

  // Parented to the library-wide owner window when that is valid.
  TTemplateEditor();
  ~TTemplateEditor() override;

  // --- Inputs, set before ShowModal -------------------------------------------
  WideString DocumentFileName;
  WideString ConnectionString;
  TTransportType TransportType = ttUndefined;
  WideString UserID;
  WideString UserName;
  WideString Password;
  WideString LibraryPath;
  WideString SiteCode;
  WideString BaseKeyCode;
  bool Remote = false;
  TCookies Cookies;
  // Owned by the caller; when none, the editor keeps a collection of its own.
  TTemplateAttachments* Attachments = nullptr;

  int OutputType() const { return m_outputType; }
  void SetOutputType(int type);
  int EditMode() const { return m_editMode; }
  void SetEditMode(int mode);
  int EmailSystem() const { return m_emailSystem; }
  void SetEmailSystem(int system);
  // An empty name is ignored; the insert-field menu follows the main table.
  void SetMainTable(WideStringView table);
  WideString MainTable() const;

  // --- Handlers ---------------------------------------------------------------
  std::function<void()> OnSave;
  std::function<void(TTemplateEditor&)> OnPreview;
  // Never called: its presence enables the merge button.
  std::function<void()> OnMerge;
  // The local file of an attachment.
  std::function<WideString(TTemplateAttachmentItem&)> OnRequestAttachmentFileName;
  // The desktop's open by default; tests replace it.
  TShellOpen ShellOpen;

  // Shows the window modally: 1 after a save, 2 when the changes were discarded or
  // the document could not be opened (then ETemplateEditorError or the opening error
  // reaches the caller), 3 when a merge was asked for.
  int ShowModal();

  // --- Commands ---------------------------------------------------------------
  void cmdSaveClick();
  void cmdSaveAndCloseClick();
  void cmdQDXMailMergeClick();
  void cmdPreviewClick();
  void cmdWordMenuClick();
  void cmdAddAttachmentClick();
  void cmdAddQDXAttachmentClick();
  void Delete1Click();
  void Open1Click();

  // Opens DocumentFileName in the framer (only when it names an existing file).
  void OpenTemplate();
  void ArrangeHeader();
  // Every regular merge field of the document relates to the main table.
  bool MergeFieldsMatchMainTable();
  void AddAttachmentToList(TTemplateAttachmentItem& attachment);

  // --- State ------------------------------------------------------------------
  TFramerControl& Framer() { return *m_framer; }
  // The framer's open document; none when nothing is open.
  ComPtr<IDispatch> Document();
  // A data manager made and configured from the inputs for one query.
  std::shared_ptr<TMMDataMgr> NewDataMgr() const;
  TFieldMenus* FieldMenus() const { return m_fieldMenus.get(); }
  bool MergeRequested() const { return m_mergeRequested; }
  // The collection shown; the editor's own when the caller gave none.
  TTemplateAttachments& EnsureAttachments();
  // Whether the editor was filled from an edit info, and what changed since.
  TEditInfoState& EditInfoState() { return m_editInfo; }
  const TTemplateEmailOptions& EmailOptions() const { return m_emailOptions; }

  // A merged document: filled from its edit info before ShowModal, written back after
  // an OK.
  void LoadEditInfo(enginew::IEditInfo* info);
  void SaveEditInfo(enginew::IEditInfo* info);
  void BTN_EMAILOPTIONSClick();
  void cmdFromClick();
  void BTN_EDITFIELDSClick();

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The bars' and the attachment list's controls to the commands.
  void connectCommands();
  // The close question and the save that follows it; false keeps the window open.
  bool closeQuery(int& result);
  // Checks the fields; on failure the error box.
  bool validate();
  void closeInsertFieldDialog();

  // The e-mail header's properties in the document; the preview writes the main
  // table alone.
  void readDocumentHeader();
  void writeDocumentHeader();
  void writeMainTableProperty();

  int m_outputType = -1;
  int m_editMode = idtEditBefore;
  int m_emailSystem = 0;
  WideString m_mainTable;
  bool m_mergeRequested = false;
  bool m_closing = false;
  // The last save was refused (OnSave raised): a close then offers to keep the editor
  // open or to discard the changes, not the same save again. Save and Close still saves.
  bool m_saveRefused = false;
  bool m_savingAndClosing = false;
  TTemplateEmailOptions m_emailOptions;
  TEditInfoState m_editInfo;
  std::unique_ptr<TFramerControl> m_framer;
  std::unique_ptr<TFieldMenus> m_fieldMenus;
  // The merge-field editor of the last field command; a child of the window.
  TFormFieldEditor* m_fieldEditor = nullptr;

  QWidget* m_panel = nullptr;
  QWidget* m_framerWidget = nullptr;
  std::unique_ptr<TTemplateEditorBars> m_bars;
  std::unique_ptr<TTemplateEditorAttachments> m_attachments;
};

}  // namespace qdx
