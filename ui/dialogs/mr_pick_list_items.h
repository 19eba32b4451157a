// TMRPickListItems and TMRPickListItem: translated pick-list items as a stream
// carries them, registered for streaming by class name when the library loads so
// that a stream naming them can be read. Nothing in the library creates them
// otherwise. One thread at a time.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/vcl/classes.h"

namespace qdx {

class TMRPickListItem : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TMRPickListItem)
 public:
  std::string BaseCulture;
  WideString BaseValue;
  bool IsTranslated = false;
  std::string PickListCode;
  std::string PickListId;
  std::string PickListItemCode;
  std::string PickListName;
  WideString Value;

  void assign(const vcl::TPersistent& source) override;
};

class TMRPickListItems : public vcl::TCollectionOf<TMRPickListItem> {
  QDX_VCL_CLASS(TMRPickListItems)
 public:
  std::string CurrentCulture;
  const vcl::TStrings& RequestedPickListCodes() const { return m_requestedPickListCodes; }
  // Copies the lines of the given list into the collection's own.
  void SetRequestedPickListCodes(const vcl::TStrings& codes);

  // From another collection of this class: the culture and the requested codes.
  void assign(const vcl::TPersistent& source) override;

 private:
  vcl::TStrings m_requestedPickListCodes;
};

// Registers both classes; they are taken out again when this code is unloaded.
void RegisterMRPickListItemsClasses();

}  // namespace qdx
