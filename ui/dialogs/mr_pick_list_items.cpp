#include "ui/dialogs/mr_pick_list_items.h"

namespace qdx {

namespace prop = vcl::prop;

const vcl::TClassInfo& TMRPickListItem::staticClass() {
  using I = TMRPickListItem;
  static const vcl::TClassInfo info(
      "TMRPickListItem", &vcl::TCollectionItem::staticClass(), vcl::createInstance<I>,
      {prop::string("BaseCulture", prop::field(&I::BaseCulture)),
       prop::wideString("BaseValue", prop::field(&I::BaseValue)),
       prop::boolean("IsTranslated", prop::field(&I::IsTranslated), false),
       prop::string("PickListCode", prop::field(&I::PickListCode)),
       prop::string("PickListId", prop::field(&I::PickListId)),
       prop::string("PickListItemCode", prop::field(&I::PickListItemCode)),
       prop::string("PickListName", prop::field(&I::PickListName)),
       prop::wideString("Value", prop::field(&I::Value))});
  return info;
}

void TMRPickListItem::assign(const vcl::TPersistent& source) {
  if (auto* item = dynamic_cast<const TMRPickListItem*>(&source)) {
    BaseCulture = item->BaseCulture;
    BaseValue = item->BaseValue;
    IsTranslated = item->IsTranslated;
    PickListCode = item->PickListCode;
    PickListId = item->PickListId;
    PickListItemCode = item->PickListItemCode;
    PickListName = item->PickListName;
    Value = item->Value;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const vcl::TClassInfo& TMRPickListItems::staticClass() {
  using C = TMRPickListItems;
  static const vcl::TClassInfo info(
      "TMRPickListItems", &vcl::TCollection::staticClass(), vcl::createInstance<C>,
      {prop::string("CurrentCulture", prop::field(&C::CurrentCulture)),
       prop::object("RequestedPickListCodes", &C::m_requestedPickListCodes)});
  return info;
}

void TMRPickListItems::SetRequestedPickListCodes(const vcl::TStrings& codes) {
  m_requestedPickListCodes.assign(codes);
}

void TMRPickListItems::assign(const vcl::TPersistent& source) {
  if (auto* items = dynamic_cast<const TMRPickListItems*>(&source)) {
    CurrentCulture = items->CurrentCulture;
    m_requestedPickListCodes.assign(items->m_requestedPickListCodes);
    return;
  }
  vcl::TCollectionOf<TMRPickListItem>::assign(source);
}

void RegisterMRPickListItemsClasses() {
  vcl::RegisterClass(TMRPickListItems::staticClass());
  vcl::RegisterClass(TMRPickListItem::staticClass());
}

}  // namespace qdx
