// TFormTemplates: the template manager window. It holds the connection settings, the
// five data managers every template operation runs on, the template items and the
// template tree. Its operations live in files by concern: template_storage.cpp (the
// PLUGIN rows and their cache files) and template_tree.cpp (the tree); attachments and
// the schema cache run with the window's settings (form_templates.cpp). GUI thread
// only; a lost connection closes the window through a queued close().
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/base/types.h"
#include "shared/cookies.h"
#include "shared/unique_keys_transfer.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/base_templates.h"
#include "ui/templates/schema_cache.h"
#include "ui/templates/template_attachment_ops.h"
#include "ui/templates/template_items.h"
#include "ui/templates/template_storage.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qdx {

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
  bool ShowAllTemplates = true;
  // On: a missing base template is an error instead of a start from Normal.dot.
  bool ShowPreviewButton = false;
  // Set by the host: the sink of a host event (wins over the hook below), and the
  // hosting dialog's schema rebuild.
  std::function<ComPtr<IDispatch>(std::u16string_view eventName)> EventSinkProvider;
  std::function<void(Variant& error, Variant& success)> OnRequestRebuildSchema;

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
  TMMDataMgr& MainMgr() { return *m_mainMgr; }
  TMMDataMgr& LookupMgr() { return *m_lookupMgr; }
  TMMDataMgr& PickListMgr() { return *m_pickListMgr; }
  TMMDataMgr& SingleRowMgr() { return *m_singleRowMgr; }
  TMMDataMgr& AttachmentsMgr() { return *m_attachmentsMgr; }
  TTemplateItems& Items() { return m_items; }
  // The base templates of new templates; read from the options on first use.
  std::shared_ptr<TBaseTemplates> BaseTemplates = std::make_shared<TBaseTemplates>();
  QTreeWidget* Tree() const { return m_tree; }
  // The template of a tree node; null for the roots and family nodes.
  static TTemplateItem* TemplateOfNode(const QTreeWidgetItem* node);
  TTemplateItem* SelectedTemplate() const;

  // --- Template storage (template_storage.cpp) -------------------------------
  void ApplyConnectionSettings(TMMDataMgr& manager) const;
  void ConfigureManagers();
  // True while the manager's connection is up; else queues close() and is false.
  bool CheckConnection(TMMDataMgr& manager);
  WideString NewRecordKey(TIDType keyKind);
  bool FetchTemplateFile(WideStringView pluginID, WideStringView fileName);
  WideString GetTemplateCacheFile(WideStringView pluginID);
  static WideString CheckCacheFile(WideStringView fileName);
  bool PluginExists(int pluginType, WideStringView family, WideStringView templateType,
                    WideStringView userID, WideStringView name);
  void StoreNewTemplate(const TTemplatePlugInData& record);
  bool StoreTemplateFromBase(WideStringView basePluginID, const TTemplatePlugInData& record);
  void SaveTemplate(TTemplateItem& item);
  void DeleteTemplate(TTemplateItem& item);
  // True once TEMPLATE is written; only then may the caller retype the item.
  bool ChangeTemplateType(TTemplateItem& item, WideStringView templateText);
  // Writes the changed values (TTemplatePropertyChange flags) of the template.
  void SaveTemplateProperties(TTemplateItem& item, const TTemplateProperties& values,
                              unsigned changes);

  // Copies the base's attachment rows to the new template with new keys; raises on
  // failure.
  void CopyTemplateAttachments(WideStringView basePluginID, WideStringView newPluginID);

  // --- Attachments and schema cache, run with the window's settings ------------
  TTemplateAttachmentEnv AttachmentEnv();
  TSchemaCacheEnv SchemaCacheEnv();
  void LoadAttachments(WideStringView pluginID, TTemplateAttachments& attachments);
  void SaveAttachments(TTemplateAttachments& attachments);
  WideString GetAttachmentFile(TTemplateAttachmentItem& attachment);
  WideString GetLibraryAttachmentFile(TTemplateAttachmentItem& attachment);
  static void DeleteAttachmentCopyIfUnchanged(TTemplateAttachmentItem& attachment);
  // The local copies of every item's files.
  void ClearCachedFiles();
  void CheckSchemaCache();
  bool RebuildSchema();
  static WideString GetUserWordTemplatesFolder();

  // --- Template tree (template_tree.cpp) --------------------------------------
  void BuildTemplateTree();
  // HKEY_CURRENT_USER's switch; true unless an integer value turns it off.
  static bool HideDuplicatePublicTemplates();

 private:
  // A manager made and configured for one operation.
  std::shared_ptr<TMMDataMgr> newShortLivedManager() const;
  void addTemplateNode(TTemplateItem& item, QTreeWidgetItem* familyNode);
  // Folder nodes show the open image while expanded.
  void connectTreeIcons();

  std::shared_ptr<TMMDataMgr> m_mainMgr;
  std::shared_ptr<TMMDataMgr> m_lookupMgr;
  std::shared_ptr<TMMDataMgr> m_pickListMgr;
  std::shared_ptr<TMMDataMgr> m_singleRowMgr;
  std::shared_ptr<TMMDataMgr> m_attachmentsMgr;
  TTemplateItems m_items;
  QTreeWidget* m_tree = nullptr;
};

// Runs the SQL text on the manager's query. The text stays wide all the way, so names
// in any script reach the database intact.
void RunTemplateQuery(TMMDataMgr& manager, WideStringView sql);

}  // namespace qdx
