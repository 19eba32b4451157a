// TFormTemplates: the template manager window. It holds the connection settings, the
// template items, its modes and the selection, and delegates to its units, each with
// its own header: the data managers and template rows (template_rows.h), the tree
// (template_tree.h), the actions, toolbar and menu (template_actions.h), the commands
// (template_commands.h), the hand-off to the editor (template_handoff.h) and the
// preview pane (template_preview.h). GUI thread only; a lost connection closes the
// window through a queued close().
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/private_folder.h"
#include "platform/base/types.h"
#include "shared/cookies.h"
#include "shared/unique_keys_transfer.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/fields/schema_cache.h"
#include "ui/templates/manager/base_templates.h"
#include "ui/templates/storage/template_attachment_ops.h"
#include "ui/templates/storage/template_items.h"
#include "ui/templates/storage/template_storage.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace qdx {

class TFormPluginProperties;
class TFramerControl;
class TLeadersStore;
class TOwnerWindowScope;
class TTemplateEditor;
class TTemplateHandoff;
class TTemplatePreviewPane;
class TTemplateActions;
class TTemplateCommands;
class TTemplateRows;
class TTemplateTree;
namespace enginew {
struct IEditInfo;
}

class TFormTemplates : public QDialog {
 public:
  explicit TFormTemplates(QWidget* parent = nullptr);
  ~TFormTemplates() override;

  // --- Settings, handed to the data managers by ApplyConnectionSettings --------
  WideString AttachmentPath;
  WideString ConnectionString;
  WideString LibraryPath;
  WideString Password;
  WideString UserName;
  WideString UserID;
  WideString SiteCode;
  WideString BaseKeyCode;
  TTransportType TransportType = ttUndefined;
  bool Remote = false;
  TCookies Cookies;
  // The main table whose templates are listed when ShowAllTemplates is off.
  WideString CurrentEntityType;
  WideString CurrentEntityName;
  bool ShowAllTemplates = true;
  // On: a missing base template is an error instead of a start from Normal.dot.
  bool ShowPreviewButton = false;
  // Handed to the template editor.
  bool ShowQDXMergeButton = false;
  int EmailSystem = 0;
  // Kept for the host; nothing here reads them.
  WideString BaseEMailPluginID;
  WideString BaseFAXPluginID;
  WideString BaseLetterPluginID;

  const WideString& CurrentEntityID() const { return m_currentEntityID; }
  // Over HTTP a non-empty id also sets CurrentEntityName from the contact's row.
  void SetCurrentEntityID(WideStringView id);
  bool ShowMailMergePreviewButton() const { return m_showMergedPreviewBox; }
  void SetShowMailMergePreviewButton(bool value);
  bool AllowSelectOnly() const { return m_allowSelectOnly; }
  void SetAllowSelectOnly(bool value);
  bool Manage() const { return m_manage; }
  void SetManage(bool value);

  // The main tables: MAINTABLE_NAME to ENTITYNAME_SINGULAR, read at the first showing.
  std::vector<std::pair<WideString, WideString>> MainTables;

  // --- The selected template (none for a root or family node) ------------------
  WideString SelectedTemplatePluginID() const;
  WideString SelectedTemplateName() const;
  WideString SelectedTemplateOwner() const;
  WideString SelectedTemplateFamily() const;
  WideString SelectedTemplateMainTable() const;
  bool SelectedTemplateIsPublic() const;
  WideString SelectedCacheFileName() const;
  int OutputType() const;
  // Set by the host: the sink of a host event (wins over the hook below), and the
  // hosting dialog's schema rebuild.
  std::function<ComPtr<IDispatch>(std::u16string_view eventName)> EventSinkProvider;
  std::function<void(Variant& error, Variant& success)> OnRequestRebuildSchema;
  // The hosting dialog's merged copy of a template: it sets mergedFileName to the
  // copy's file, or to "ERR_ABORT" to give up.
  std::function<void(const WideString& templateFile, Variant& mergedFileName, bool& show,
                     WideString& text)>
      OnPreview;
  // The hosting dialog's user list: fills leaders (a MultidimensionalArray) and the
  // Params bag's "Error" and "Success".
  std::function<void(WideStringView userID, IDispatch* leaders, IDispatch* params)>
      OnRequestLeaders;

  // --- The template commands; the toolbar's actions and the menu run these ------
  std::function<void()> NewCommand;
  std::function<void()> EditCommand;
  std::function<void()> PropertiesCommand;
  std::function<void()> CopyCommand;
  std::function<void()> DeleteCommand;
  std::function<void()> ShareCommand;
  // The Template Type items: cEMail, cFAX or cLetter.
  std::function<void(int outputType)> TemplateTypeCommand;

  // --- Hooks: the window's own operations unless a test replaces them ----------
  // Deletes the local copies of the items' files (before a rebuild of the tree).
  std::function<void()> ClearCachedFilesHook;
  // Writes the attachments' changes; raises on failure.
  std::function<void(TTemplateAttachments&)> SaveAttachmentsHook;
  // Copies the base's attachment rows to the new template with new keys; raises on
  // failure.
  std::function<void(WideStringView basePluginID, WideStringView newPluginID)>
      CopyTemplateAttachmentsHook;
  // The user's Word template folder, with a trailing delimiter; empty when unknown.
  std::function<WideString()> GetUserWordTemplatesFolderHook;
  // Tests the new main table against the template's merge fields and writes it into
  // the cache file; false when it cannot be applied.
  std::function<bool(TTemplateItem&, WideStringView mainTable)> ApplyMainTableToDocumentHook;

  // --- State ------------------------------------------------------------------
  TMMDataMgr& MainMgr();
  TMMDataMgr& LookupMgr();
  TMMDataMgr& PickListMgr();
  TMMDataMgr& SingleRowMgr();
  TMMDataMgr& AttachmentsMgr();
  // The window's managers and rows.
  TTemplateRows& Rows() { return *m_rows; }
  TTemplateItems& Items() { return m_items; }
  // The base templates of new templates; read from the options on first use.
  std::shared_ptr<TBaseTemplates> BaseTemplates = std::make_shared<TBaseTemplates>();
  QTreeWidget* Tree() const;
  // The template of a tree node; null for the roots and family nodes.
  static TTemplateItem* TemplateOfNode(const QTreeWidgetItem* node);
  TTemplateItem* SelectedTemplate() const;

  // --- Window (form_templates.cpp) ---------------------------------------------
  // Hands the connection settings to the managers and rebuilds the tree.
  void LoadTemplates();
  // The selected tree node changed: the buttons, the actions and the preview follow.
  void tvTemplatesChange();
  // Runs the context menu's opening rules for the selected node.
  void pmTemplatesPopup();
  void btnOKClick();
  void btnCancelClick();
  // A private template the user may share: his own, stored, and not made from a base.
  bool CanShareTemplate(const TTemplateItem* item) const;
  // The e-mail header of a template file: its format as "HTML", "Plain Text" or
  // "Rich Text", its sender and subject. False after an error box.
  bool ReadTemplateEmailProperties(WideStringView fileName, WideString& emailFormat,
                                   WideString& from, WideString& subject);

  // --- Preview pane (template_preview.h) ---------------------------------------
  bool PreviewShown() const;
  void ShowPreviewPane();
  void HidePreviewPane();
  void ShowTemplatePreview(TTemplateItem* item);
  // The framer of the pane; none until a template was previewed.
  TFramerControl* Framer() const;

  // --- Template rows (template_rows.h) ------------------------------------------
  void ConfigureManagers();
  // True while the manager's connection is up; else queues close() and is false.
  bool CheckConnection(TMMDataMgr& manager);
  WideString NewRecordKey(TIDType keyKind);
  // This window's copy of a template's file: the id, made a file name, in a folder
  // of the window's own, so that two windows never write or remove each other's
  // copy. The folder goes with the window.
  WideString CacheFileNameFor(WideStringView pluginID);
  WideString GetTemplateCacheFile(WideStringView pluginID);
  static WideString CheckCacheFile(WideStringView fileName);
  bool PluginExists(int pluginType, WideStringView family, WideStringView templateType,
                    WideStringView userID, WideStringView name);
  // True once the row is posted; false after the duplicate test's box or a lost
  // connection.
  bool StoreNewTemplate(const TTemplatePlugInData& record);
  bool StoreTemplateFromBase(WideStringView basePluginID, const TTemplatePlugInData& record);
  // Raises ETemplateError, writing nothing, when another user saved the template
  // since this window read its file.
  void SaveTemplate(TTemplateItem& item);
  // Raises ETemplateError when the template row was not there to delete.
  void DeleteTemplate(TTemplateItem& item);
  // True once TEMPLATE is written; only then may the caller retype the item.
  bool ChangeTemplateType(TTemplateItem& item, WideStringView templateText);
  // Writes the changed values (TTemplatePropertyChange flags) of the template.
  void SaveTemplateProperties(TTemplateItem& item, const TTemplateProperties& values,
                              unsigned changes);

  // --- Attachments and schema cache, run with the window's settings ------------
  void LoadAttachments(WideStringView pluginID, TTemplateAttachments& attachments);
  WideString GetAttachmentFile(TTemplateAttachmentItem& attachment);
  // The local copies of every item's files.
  void ClearCachedFiles();
  void CheckSchemaCache();
  bool RebuildSchema();

  // --- Hand-off to the template editor (template_handoff.h) --------------------
  // Set by the New, Copy and Edit commands: the schema cache is brought up to date
  // before the editor opens.
  bool SchemaCheckNeeded = false;
  // Opens a stored template in the editor with a fresh copy of its file. True when
  // the editor was left with OK or a merge request; after a merge request the window
  // has run its OK and ends with modal result 3. Raises ETemplateError when the file
  // cannot be fetched. `canceled`, when given, tells a Cancel in the editor from a
  // failure.
  bool EditTemplate(TTemplateItem& item, bool* canceled = nullptr);
  // Selects and edits the template of the id. mode is not used and errorText stays
  // empty; false after any error box, true when the user cancelled the editor.
  bool EditTemplateByPluginID(WideStringView pluginID, int mode, WideString& errorText);
  // A document outside the template rows. False without showing anything when the
  // file does not exist, and when the editor could not open it (it said why).
  bool EditDocumentByFileName(WideStringView fileName, int editMode, int outputType);
  // A merged document through its edit info; an OK writes the changes back into it.
  bool EditDocumentByStream(enginew::IEditInfo* editInfo, int editMode, int outputType);
  // A new e-mail template row without DATA; its id, or empty when no row was made.
  WideString CreateNewDocument(WideStringView name, WideStringView family, WideStringView ownerID);
  // While an edit info's document is edited its attachments belong to the edit info,
  // so SaveAttachments leaves the rows alone.
  bool MergedDocument() const;

  // --- Commands (template_commands.h) -------------------------------------------
  void actNewExecute();
  void actCopyExecute();
  void actEditExecute();
  // Only ADMIN edits public templates in place, and only the nine base templates.
  static bool CanEditPublicTemplate(WideStringView pluginID, WideStringView userID);
  // The host's users, through the event sink or else the hook. False, after its box,
  // when the request raised or its list could not be read: the command ends. A
  // request without success leaves the list empty after its box and is true.
  bool RequestLeaders(TLeadersStore& leaders);
  void actPropertiesExecute();

  // --- Template tree (template_tree.h) ----------------------------------------
  void BuildTemplateTree();
  // HKEY_CURRENT_USER's switch; true unless an integer value turns it off.
  static bool HideDuplicatePublicTemplates();

 private:
  void createControls();
  void firstShowing();
  void placeWindow();
  void readMainTables();
  void fireTemplateSelected(const TTemplateItem& item);
  void tvTemplatesDblClick();
  void tvTemplatesContextMenu(const QPoint& position);

 protected:
  // Esc and the close box end the window as Cancel does.
  void reject() override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Made first: the managers hand the settings over on every use.
  std::unique_ptr<TTemplateRows> m_rows;
  TTemplateItems m_items;
  std::unique_ptr<TTemplateTree> m_templateTree;
  std::unique_ptr<TTemplateCommands> m_commands;
  std::unique_ptr<TTemplateHandoff> m_handoff;

  WideString m_currentEntityID;
  bool m_showMergedPreviewBox = false;
  bool m_allowSelectOnly = false;
  bool m_manage = false;
  bool m_shownOnce = false;
  // The client size while the preview pane is hidden.
  QSize m_compactSize;

  std::unique_ptr<TTemplateActions> m_actions;
  QPushButton* m_btnOK = nullptr;
  QPushButton* m_btnCancel = nullptr;
  QPushButton* m_btnHelp = nullptr;
  QPushButton* m_btnPreview = nullptr;
  QSplitter* m_splitter = nullptr;
  QWidget* m_pnlTop = nullptr;
  TTemplatePreviewPane* m_preview = nullptr;
  // Windows opened later are owned by this one while it lives.
  std::unique_ptr<TOwnerWindowScope> m_ownerScope;
};

}  // namespace qdx
