// The template manager's rows: the window's five data managers, handed the window's
// settings whenever they changed, new keys, this window's copies of template files,
// and the template rows it creates, saves, retypes, renames and deletes through the
// template store. The window's hooks and settings are read from it as they are at
// each call. GUI thread only; a lost connection closes the window through a queued
// close().
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/private_folder.h"
#include "platform/base/types.h"
#include "shared/unique_keys_transfer.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/fields/schema_cache.h"
#include "ui/templates/storage/template_attachment_ops.h"
#include "ui/templates/storage/template_items.h"
#include "ui/templates/storage/template_storage.h"

namespace qdx {

class TFormTemplates;
class TTemplateRows;

// One of the window's data managers. Every use of it first hands it the window's
// settings as they are now, so a setting reaches every manager once it is set,
// whoever set it and whether or not the window was ever shown.
class TWindowDataMgr {
 public:
  explicit TWindowDataMgr(TTemplateRows& rows);
  TMMDataMgr* operator->() const { return get(); }
  TMMDataMgr& operator*() const { return *get(); }
  TMMDataMgr* get() const;

 private:
  friend class TTemplateRows;  // hands the settings to the manager itself
  TTemplateRows& m_rows;
  std::shared_ptr<TMMDataMgr> m_manager;
};

class TTemplateRows {
 public:
  explicit TTemplateRows(TFormTemplates& form);
  ~TTemplateRows();
  TTemplateRows(const TTemplateRows&) = delete;
  TTemplateRows& operator=(const TTemplateRows&) = delete;

  TMMDataMgr& Main() { return *m_main; }
  TMMDataMgr& Lookup() { return *m_lookup; }
  TMMDataMgr& PickList() { return *m_pickList; }
  TMMDataMgr& SingleRow() { return *m_singleRow; }
  TMMDataMgr& Attachments() { return *m_attachments; }

  // The window's settings as they are now.
  TDataMgrSettings Settings() const;
  void ConfigureManagers();
  // Hands the settings to the managers when they changed since last handed.
  void SyncManagers();
  // A manager made and configured for one operation.
  std::shared_ptr<TMMDataMgr> NewShortLivedManager() const;
  // True while the manager's connection is up; else queues the window's close() and
  // is false.
  bool CheckConnection(TMMDataMgr& manager);
  WideString NewRecordKey(TIDType keyKind);
  // The contact's "first last" name; none without a row or connection.
  std::optional<WideString> ContactName(WideStringView contactID);
  // The main tables: MAINTABLE_NAME to ENTITYNAME_SINGULAR; none without a connection.
  std::optional<std::vector<std::pair<WideString, WideString>>> ReadMainTables();
  // What the attachment operations and the schema cache need of the window: its
  // managers, settings and selection as they are now.
  TTemplateAttachmentEnv AttachmentEnv();
  TSchemaCacheEnv SchemaCacheEnv();

  bool FetchTemplateFile(WideStringView pluginID, WideStringView fileName);
  // This window's copy of a template's file: the id, made a file name, in a folder of
  // the window's own, so that two windows never write or remove each other's copy.
  WideString CacheFileNameFor(WideStringView pluginID);
  WideString GetTemplateCacheFile(WideStringView pluginID);
  static WideString CheckCacheFile(WideStringView fileName);

  bool PluginExists(int pluginType, WideStringView family, WideStringView templateType,
                    WideStringView userID, WideStringView name);
  bool StoreNewTemplate(const TTemplatePlugInData& record);
  bool StoreTemplateFromBase(WideStringView basePluginID, const TTemplatePlugInData& record);
  void CopyTemplateAttachments(WideStringView basePluginID, WideStringView newPluginID);
  void SaveTemplate(TTemplateItem& item);
  void DeleteTemplate(TTemplateItem& item);
  bool ChangeTemplateType(TTemplateItem& item, WideStringView templateText);
  void SaveTemplateProperties(TTemplateItem& item, const TTemplateProperties& values,
                              unsigned changes);

 private:
  TFormTemplates& m_form;
  // The settings as last handed to the managers.
  std::optional<TDataMgrSettings> m_handedSettings;
  TWindowDataMgr m_main{*this};
  TWindowDataMgr m_lookup{*this};
  TWindowDataMgr m_pickList{*this};
  TWindowDataMgr m_singleRow{*this};
  TWindowDataMgr m_attachments{*this};
  // The VERSION of each template whose file this window read, as read with it.
  std::map<WideString, int> m_fetchedVersions;
  // The folder of this window's template copies; made on first need.
  std::unique_ptr<TPrivateFolder> m_cacheFolder;
};

}  // namespace qdx
