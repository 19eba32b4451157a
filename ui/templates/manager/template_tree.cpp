#include "ui/templates/manager/template_tree.h"

#include <QIcon>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <array>
#include <map>
#include <optional>

#include "platform/ado/recordset.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/hiding_characters.h"
#include "platform/registry/registry.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/storage/field_values.h"
#include "ui/templates/storage/template_store.h"

// Outside any namespace, as the resource's initialiser is declared there.
static void initTreeIconResources() {
  Q_INIT_RESOURCE(tree_icons);
}

namespace qdx {

namespace {

constexpr char16_t kPickListFamiliesSQL[] =
    u"SELECT TEXT FROM PICKLIST WHERE (PICKLISTID = (SELECT ITEMID FROM PICKLIST WHERE TEXT = "
    u"'Template Types')) ORDER BY TEXT";
constexpr char16_t kDefaultSecCodeUserSQL[] =
    u"SELECT A1.USERNAME FROM USERINFO A1 INNER JOIN USERSECURITY A2 ON A1.USERID = A2.USERID "
    u"WHERE (A2.DEFAULTSECCODEID = ?)";
constexpr char16_t kUserNameSQL[] = u"SELECT USERNAME FROM USERINFO WHERE USERID = ?";
constexpr char kPublicRoot[] = "Public Templates";
constexpr char kPrivateRoot[] = "Private Templates";
constexpr char16_t kAdmin[] = u"ADMIN";
constexpr char16_t kDateGap[] = u"      ";
constexpr char16_t kDefaultFamily[] = u"Letter";
constexpr char16_t kDefaultMainTable[] = u"CONTACT";

// The tree's images.
enum TreeImage { imgFolderClosed = 0, imgFolderOpen, imgLetter, imgEMail, imgFax };

const QIcon& treeIcon(TreeImage image) {
  static const std::array<QIcon, 5> icons = [] {
    initTreeIconResources();
    const QIcon closed(QStringLiteral(":/template_tree/folder_closed.xpm"));
    const QIcon open(QStringLiteral(":/template_tree/folder_open.xpm"));
    return std::array<QIcon, 5>{closed, open, QIcon(QStringLiteral(":/template_tree/letter.xpm")),
                                QIcon(QStringLiteral(":/template_tree/email.xpm")),
                                QIcon(QStringLiteral(":/template_tree/fax.xpm"))};
  }();
  return icons[image];
}

// A family node: the closed folder, the open one while selected.
QIcon familyIcon() {
  QIcon icon = treeIcon(imgFolderClosed);
  icon.addPixmap(treeIcon(imgFolderOpen).pixmap(16, 16), QIcon::Selected);
  return icon;
}

TreeImage templateImage(cOutputType type) {
  switch (type) {
    case cEMail:
      return imgEMail;
    case cFAX:
      return imgFax;
    default:
      return imgLetter;
  }
}

QString qtText(WideStringView text) {
  return qs(text);
}

WideString text(ado::Recordset& rs, std::u16string_view name) {
  return GetFieldAsWide(rs.field(name));
}

// The family texts of one build and their nodes under both roots; texts compare
// ignoring case.
class FamilyNodes {
 public:
  FamilyNodes(QTreeWidgetItem* publicRoot, QTreeWidgetItem* privateRoot)
      : m_publicRoot(publicRoot), m_privateRoot(privateRoot) {}

  bool contains(WideStringView family) const { return find(family) != nullptr; }
  // A row without a family (NULL or blanks) is listed under the default family: a
  // folder of its own would have no name and never hold a template.
  void addText(WideStringView family) {
    if (WideTrim(family).empty()) return;
    if (!contains(family)) m_entries.push_back({WideString(family), {}});
  }
  // The texts in the order of their translations, ignoring case.
  void sortByTranslation() {
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
      return WideCompareText(TranslateWide(a.family), TranslateWide(b.family)) < 0;
    });
  }
  void addNodes() {
    for (Entry& e : m_entries) addNodes(e);
  }
  // The family's nodes; a family no list named gets its nodes now.
  const TFamilyNodes& nodesOf(WideStringView family) {
    if (const Entry* e = find(family)) return e->nodes;
    m_entries.push_back({WideString(family), {}});
    addNodes(m_entries.back());
    return m_entries.back().nodes;
  }

 private:
  struct Entry {
    WideString family;
    TFamilyNodes nodes;
  };
  const Entry* find(WideStringView family) const {
    for (const Entry& e : m_entries)
      if (WideCompareText(e.family, family) == 0) return &e;
    return nullptr;
  }
  void addNodes(Entry& e) {
    const QString caption = qtText(TranslateWide(e.family));
    e.nodes.PublicNode = new QTreeWidgetItem(m_publicRoot, {caption});
    e.nodes.PrivateNode = new QTreeWidgetItem(m_privateRoot, {caption});
    e.nodes.PublicNode->setIcon(0, familyIcon());
    e.nodes.PrivateNode->setIcon(0, familyIcon());
  }

  QTreeWidgetItem* m_publicRoot;
  QTreeWidgetItem* m_privateRoot;
  std::vector<Entry> m_entries;  // stable addresses are not needed: nodes are copied out
};

// One answer per id and query in a build: many templates share their owners.
class OwnerNames {
 public:
  OwnerNames(TMMDataMgr& manager, const char16_t* sql) : m_manager(manager), m_sql(sql) {}
  // The first USERNAME for the id; nothing when no row came back.
  std::optional<WideString> nameOf(WideStringView id) {
    const WideString key = WideUpperCase(id);
    if (auto it = m_names.find(key); it != m_names.end()) return it->second;
    m_manager.DoQuery(m_sql, {WideString(id)});
    std::optional<WideString> name;
    ado::Recordset* rs = m_manager.ADOQuery().Recordset().get();
    if (rs && rs->State() == ado::adStateOpen && !rs->atEOF()) name = GetFieldAsWide(rs->field(0L));
    m_names.emplace(key, name);
    return name;
  }

 private:
  TMMDataMgr& m_manager;
  const char16_t* m_sql;
  std::map<WideString, std::optional<WideString>> m_names;
};

TTemplateSecCodeType secCodeTypeOf(WideStringView text) {
  const WideString upper = WideUpperCase(text);
  switch (upper.empty() ? u'U' : upper[0]) {
    case u'D':
      return TTemplateSecCodeType::stDepartment;
    case u'G':
      return TTemplateSecCodeType::stGroup;
    case u'S':
      return TTemplateSecCodeType::stSystem;
    default:
      return TTemplateSecCodeType::stUser;
  }
}

// The main table of a row: its DATACODE as stored, CONTACT when empty. The item keeps
// the stored letter case, which the editor's menu file and the template's copies carry
// on; only the entity filter compares upper-cased.
WideString mainTableOf(ado::Recordset& rs) {
  const WideString code = text(rs, u"DATACODE");
  return code.empty() ? WideString(kDefaultMainTable) : code;
}

// The values a public and a private row share.
void fillItem(TTemplateItem& item, ado::Recordset& rs) {
  item.BasedOn = text(rs, u"BASEDON");
  item.Family = text(rs, u"FAMILY");
  if (WideTrim(item.Family).empty()) item.Family = kDefaultFamily;
  item.FamilyDisplayName = TranslateWide(item.Family);
  item.FileName.clear();
  item.ModifiedDate = FieldAsDateTime(rs.field(u"MODIFYDATE"));
  item.Name = text(rs, u"NAME");
  item.PluginID = text(rs, u"PLUGINID");
  item.Released = FieldAsBoolean(rs.field(u"RELEASED"));
  item.MainTable = mainTableOf(rs);
  item.OutputType = OutputTypeFromTreeText(text(rs, u"TEMPLATE"));
}

// The date after a template's name, in its own direction: beside a right-to-left name
// it would otherwise be read into the name's run and shown reversed.
WideString shortDate(DATE date) {
  return isolateDirection(formatDateTime(u"ddddd", date, *currentFormatSettings()));
}

}  // namespace

bool TTemplateTree::HideDuplicatePublicTemplates() {
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge") != ERROR_SUCCESS) return true;
  const auto value = key.queryValue(u"DoNotDisplayDuplicatePublicTemplates");
  if (!value || value->type != REG_DWORD || value->data.size() != 4) return true;
  return value->data[0] != 0 || value->data[1] != 0 || value->data[2] != 0 || value->data[3] != 0;
}

TTemplateTree::TTemplateTree(TFormTemplates& form, QWidget* parent)
    : m_form(form), m_tree(NewNamed<QTreeWidget>("tvTemplates", parent)) {
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  QdxWideSetBestFonts({m_tree});
  // Folder nodes show the open image while expanded.
  const auto show = [](QTreeWidgetItem* node, TreeImage image) {
    if (node->childCount() > 0) node->setIcon(0, treeIcon(image));
  };
  QObject::connect(m_tree, &QTreeWidget::itemExpanded, m_tree,
                   [show](QTreeWidgetItem* node) { show(node, imgFolderOpen); });
  QObject::connect(m_tree, &QTreeWidget::itemCollapsed, m_tree,
                   [show](QTreeWidgetItem* node) { show(node, imgFolderClosed); });
}

QTreeWidgetItem* TTemplateTree::NodeOf(WideStringView pluginID) const {
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
    if (const TTemplateItem* item = TemplateOf(*it); item && item->PluginID == pluginID) return *it;
  return nullptr;
}

TTemplateItem* TTemplateTree::TemplateOf(const QTreeWidgetItem* node) {
  if (!node) return nullptr;
  return reinterpret_cast<TTemplateItem*>(node->data(0, Qt::UserRole).value<quintptr>());
}

void TTemplateTree::Build() {
  TTemplateItems& items = m_form.Items();
  const WideString& userID = m_form.UserID;
  if (m_form.ClearCachedFilesHook) m_form.ClearCachedFilesHook();
  m_tree->setUpdatesEnabled(false);
  m_tree->clear();
  items.Clear();
  struct UpdatesOn {
    QTreeWidget* tree;
    ~UpdatesOn() { tree->setUpdatesEnabled(true); }
  } updatesOn{m_tree};

  auto* publicRoot = new QTreeWidgetItem(m_tree, {QString::fromUtf8(kPublicRoot)});
  auto* privateRoot = new QTreeWidgetItem(m_tree, {QString::fromUtf8(kPrivateRoot)});
  publicRoot->setIcon(0, treeIcon(imgFolderOpen));
  privateRoot->setIcon(0, treeIcon(imgFolderOpen));

  FamilyNodes families(publicRoot, privateRoot);
  m_form.PickListMgr().DoQuery(kPickListFamiliesSQL);
  if (!m_form.CheckConnection(m_form.PickListMgr())) return;
  // The pick list's result stays open: the properties dialog walks it again.
  if (ado::Recordset* rs = m_form.PickListMgr().ADOQuery().Recordset().get())
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) families.addText(text(*rs, u"TEXT"));
  ado::Recordset* storedFamilies = TTemplateStore(m_form.LookupMgr()).OpenFamilies();
  if (!m_form.CheckConnection(m_form.LookupMgr())) return;
  if (ado::Recordset* rs = storedFamilies)
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) families.addText(text(*rs, u"FAMILY"));
  families.sortByTranslation();
  families.addNodes();

  const bool admin = WideCompareText(userID, kAdmin) == 0;
  const WideString wantedMainTable = WideUpperCase(m_form.CurrentEntityType);
  const auto listed = [&](ado::Recordset& rs) {
    return m_form.ShowAllTemplates || wantedMainTable == WideUpperCase(mainTableOf(rs));
  };

  // Public templates.
  ado::Recordset* publicRows = TTemplateStore(m_form.MainMgr()).OpenPublicTemplates(admin, userID);
  if (!m_form.CheckConnection(m_form.MainMgr())) return;
  OwnerNames defaultSecCodeUsers(m_form.LookupMgr(), kDefaultSecCodeUserSQL);
  if (ado::Recordset* rs = publicRows) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      if (!listed(*rs)) continue;
      TTemplateItem& item = items.Add();
      fillItem(item, *rs);
      item.Public_ = true;
      item.SecCodeDesc = text(*rs, u"SECCODEDESC");
      item.SecCodeType = secCodeTypeOf(text(*rs, u"SECCODETYPE"));
      item.UserID = text(*rs, u"USERID");
      item.Owner = item.UserID;
      const WideString date = shortDate(item.ModifiedDate);
      switch (item.SecCodeType) {
        case TTemplateSecCodeType::stSystem:
          item.NodeText = item.Name + kDateGap + date;
          break;
        case TTemplateSecCodeType::stDepartment:
          item.NodeText = item.Name + u" [Department: " + item.SecCodeDesc + u"]" + kDateGap + date;
          break;
        case TTemplateSecCodeType::stGroup:
          item.NodeText = item.Name + u" [Group: " + item.SecCodeDesc + u"]" + kDateGap + date;
          break;
        case TTemplateSecCodeType::stUser: {
          const auto user = defaultSecCodeUsers.nameOf(item.UserID);
          if (!m_form.CheckConnection(m_form.LookupMgr())) return;
          item.NodeText =
              item.Name + u" [User: " + user.value_or(item.SecCodeDesc) + u"]" + kDateGap + date;
          break;
        }
      }
    }
  }
  if (HideDuplicatePublicTemplates()) items.RemoveDuplicatePublicTemplates();
  items.Sort(TTemplateItems::kSortNodeText);
  for (int i = 0; i < items.Count(); ++i)
    addTemplateNode(items.GetItem(i), families.nodesOf(items.GetItem(i).Family).PublicNode);

  // Private templates.
  ado::Recordset* privateRows =
      TTemplateStore(m_form.MainMgr()).OpenPrivateTemplates(admin, userID);
  if (!m_form.CheckConnection(m_form.MainMgr())) return;
  OwnerNames users(m_form.LookupMgr(), kUserNameSQL);
  if (ado::Recordset* rs = privateRows) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      if (!listed(*rs)) continue;
      TTemplateItem& item = items.Add();
      fillItem(item, *rs);
      item.Public_ = false;
      item.SecCodeType = TTemplateSecCodeType::stUser;
      item.UserID = WideTrim(text(*rs, u"USERID"));
      item.Owner = item.UserID;
      const WideString date = shortDate(item.ModifiedDate);
      std::optional<WideString> owner;
      if (WideCompareText(item.Owner, userID) != 0) {
        owner = users.nameOf(item.Owner);
        if (!m_form.CheckConnection(m_form.LookupMgr())) return;
      }
      item.NodeText =
          owner ? item.Name + u" [" + *owner + u"]" + kDateGap + date : item.Name + kDateGap + date;
    }
  }
  items.Sort(TTemplateItems::kSortNodeText);
  for (int i = 0; i < items.Count(); ++i)
    if (!items.GetItem(i).Public_)
      addTemplateNode(items.GetItem(i), families.nodesOf(items.GetItem(i).Family).PrivateNode);

  publicRoot->setExpanded(true);
  privateRoot->setExpanded(true);
}

void TTemplateTree::UpdateNodeImage(QTreeWidgetItem* node) {
  if (const TTemplateItem* item = TemplateOf(node))
    node->setIcon(0, treeIcon(templateImage(item->OutputType)));
}

void TTemplateTree::addTemplateNode(TTemplateItem& item, QTreeWidgetItem* familyNode) {
  auto* node = new QTreeWidgetItem(familyNode, {qtText(item.NodeText)});
  node->setIcon(0, treeIcon(templateImage(item.OutputType)));
  node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&item)));
}

}  // namespace qdx
