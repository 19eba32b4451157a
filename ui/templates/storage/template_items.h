// TTemplateItem and TTemplateItems: the templates of the template tree as the tree
// fills them and every template command reads them; TFamilyNodes pairs a family's
// private and public tree nodes. The collection owns its items, whose addresses stay
// valid while others are added or sorted. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/types.h"
#include "ui/templates/storage/template_attachments.h"

class QTreeWidgetItem;

namespace qdx {

// The kind of security code that owns a public template.
// Scoped: the plug-in records' own security-code kinds use the same names.
enum class TTemplateSecCodeType { stUser = 0, stDepartment = 1, stGroup = 2, stSystem = 3 };

// A template's output, stored as PLUGIN.TEMPLATE.
enum cOutputType { cEMail = 0, cFAX = 1, cLetter = 2 };

// PLUGIN.TEMPLATE as written: "EMAIL", "FAX", and "LETTER" for any other value.
WideString TemplateTypeText(int outputType);
// TEMPLATE as the tree reads it: the first letter, in any case, of "EMAIL", "FAX" or
// "LETTER"; anything else gives cEMail.
cOutputType OutputTypeFromTreeText(WideStringView text);
// TEMPLATE as one row read by its id: exactly "EMAIL" or "FAX", else cLetter.
cOutputType OutputTypeFromRowText(WideStringView text);

struct TTemplateItem {
  TTemplateAttachments Attachments;
  WideString BasedOn;
  WideString CacheFileName;  // the local copy of the template; empty until fetched
  WideString Family;         // "Letter" when the row has none
  WideString FamilyDisplayName;
  WideString FileName;  // never set
  WideString MergedCacheFileName;
  DATE ModifiedDate = 0;
  WideString Name;
  WideString NodeText;
  cOutputType OutputType = cEMail;
  WideString Owner;
  WideString PluginID;
  WideString PreviewFileName;  // never set
  bool Public_ = false;
  bool Released = false;
  WideString SecCodeDesc;
  TTemplateSecCodeType SecCodeType = TTemplateSecCodeType::stUser;
  WideString UserID;
  WideString MainTable;  // "CONTACT" when the row has none
};

class TTemplateItems {
 public:
  // The kinds of sort, remembered as the last one applied.
  static constexpr int kSortNone = 0;
  static constexpr int kSortPluginID = 1;
  static constexpr int kSortNodeText = 2;
  static constexpr int kSortBasedOn = 3;

  TTemplateItem& Add();
  TTemplateItem& GetItem(int index) { return *m_items.at(index); }
  const TTemplateItem& GetItem(int index) const { return *m_items.at(index); }
  int Count() const { return static_cast<int>(m_items.size()); }
  void Delete(int index);
  void Clear() { m_items.clear(); }
  int SortKind() const { return m_sortKind; }

  // Sorts by the kind's property, case-insensitively in the user's collation; equal
  // items keep their order. Another kind leaves the order; the kind is remembered.
  void Sort(int kind);
  // Keeps one item per non-empty BasedOn (compared as Sort compares): the last of
  // equal ones in the current order, whose node text then loses its owner.
  void RemoveDuplicatePublicTemplates();
  // A node text holding both "[" and "]" becomes the name, five blanks and the short
  // date of ModifiedDate.
  void StripOwnerFromNodeText(int index);

 private:
  std::vector<std::unique_ptr<TTemplateItem>> m_items;
  int m_sortKind = kSortNone;
};

// One family's nodes under "Private Templates" and "Public Templates"; the tree owns
// the nodes.
struct TFamilyNodes {
  QTreeWidgetItem* PrivateNode = nullptr;
  QTreeWidgetItem* PublicNode = nullptr;
};

}  // namespace qdx
