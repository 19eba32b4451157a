#include "ui/templates/form_templates.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/framework/wide_string_ui.h"

namespace qdx {

TFormTemplates::TFormTemplates(QWidget* parent)
    : QDialog(parent),
      m_mainMgr(std::make_shared<TMMDataMgr>()),
      m_lookupMgr(std::make_shared<TMMDataMgr>()),
      m_pickListMgr(std::make_shared<TMMDataMgr>()),
      m_singleRowMgr(std::make_shared<TMMDataMgr>()),
      m_attachmentsMgr(std::make_shared<TMMDataMgr>()) {
  // A new window starts with the connection up, for every manager of the library.
  m_mainMgr->SetbConnectionLost(false);
  setObjectName(QStringLiteral("FormTemplates"));
  setWindowTitle(QStringLiteral("Select a Template"));
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("tvTemplates"));
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QdxWideSetBestFonts({m_tree});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tree);
  resize(618, 260);
  connectTreeIcons();
  ClearCachedFilesHook = [this] { ClearCachedFiles(); };
  SaveAttachmentsHook = [this](TTemplateAttachments& attachments) { SaveAttachments(attachments); };
  CopyTemplateAttachmentsHook = [this](WideStringView basePluginID, WideStringView newPluginID) {
    CopyTemplateAttachments(basePluginID, newPluginID);
  };
  GetUserWordTemplatesFolderHook = [] { return GetUserWordTemplatesFolder(); };
}

TFormTemplates::~TFormTemplates() {
  // The local copies go with the window that fetched them.
  try {
    ClearCachedFiles();
  } catch (const std::exception&) {
    // A copy that cannot be removed stays behind; the window still goes.
  }
}

TTemplateAttachmentEnv TFormTemplates::AttachmentEnv() {
  TTemplateAttachmentEnv env;
  env.Manager = m_attachmentsMgr.get();
  env.UserID = UserID;
  if (const TTemplateItem* selected = SelectedTemplate()) env.SelectedPluginID = selected->PluginID;
  env.CheckConnection = [this](TMMDataMgr& manager) { return CheckConnection(manager); };
  env.NewRecordKey = [this](TIDType keyKind) { return NewRecordKey(keyKind); };
  env.TransportType = TransportType;
  env.ConnectionString = ConnectionString;
  env.LibraryPath = LibraryPath;
  env.Cookies = &Cookies;
  env.WaitSleep = m_attachmentsMgr->WaitSleep;
  return env;
}

TSchemaCacheEnv TFormTemplates::SchemaCacheEnv() {
  TSchemaCacheEnv env;
  env.Manager = m_singleRowMgr.get();
  env.UserID = UserID;
  env.Window = this;
  env.CheckConnection = [this](TMMDataMgr& manager) { return CheckConnection(manager); };
  env.EventSinkProvider = EventSinkProvider;
  env.OnRequestRebuildSchema = OnRequestRebuildSchema;
  return env;
}

void TFormTemplates::LoadAttachments(WideStringView pluginID, TTemplateAttachments& attachments) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  qdx::LoadAttachments(env, pluginID, attachments);
}

void TFormTemplates::SaveAttachments(TTemplateAttachments& attachments) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  qdx::SaveAttachments(env, attachments);
}

WideString TFormTemplates::GetAttachmentFile(TTemplateAttachmentItem& attachment) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  return qdx::GetAttachmentFile(env, attachment);
}

WideString TFormTemplates::GetLibraryAttachmentFile(TTemplateAttachmentItem& attachment) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  return qdx::GetLibraryAttachmentFile(env, attachment);
}

void TFormTemplates::DeleteAttachmentCopyIfUnchanged(TTemplateAttachmentItem& attachment) {
  qdx::DeleteAttachmentCopyIfUnchanged(attachment);
}

void TFormTemplates::ClearCachedFiles() {
  qdx::ClearCachedFiles(m_items);
}

void TFormTemplates::CheckSchemaCache() {
  TSchemaCacheEnv env = SchemaCacheEnv();
  qdx::CheckSchemaCache(env);
}

bool TFormTemplates::RebuildSchema() {
  TSchemaCacheEnv env = SchemaCacheEnv();
  return qdx::RebuildSchema(env);
}

WideString TFormTemplates::GetUserWordTemplatesFolder() {
  return qdx::GetUserWordTemplatesFolder();
}

TTemplateItem* TFormTemplates::TemplateOfNode(const QTreeWidgetItem* node) {
  if (!node) return nullptr;
  return reinterpret_cast<TTemplateItem*>(node->data(0, Qt::UserRole).value<quintptr>());
}

TTemplateItem* TFormTemplates::SelectedTemplate() const {
  return TemplateOfNode(m_tree->currentItem());
}

}  // namespace qdx
