// TDBCodePickLists: the code pick lists of the CRM database that a job's fields
// show, each with its items. The collection owns its lists. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shared/db_code_pick_list_items.h"
#include "shared/owned_list.h"

namespace qdx {

enum TSortMode { smValue = 0, smDisplayOrder = 1 };

class TDBCodePickList {
 public:
  std::string DefaultItemCode;
  std::string MRCodePickListId;
  std::string PickListCode;
  WideString Name;
  bool RequiredEntry = false;
  TSortMode SortMode = smValue;

  TDBCodePickList() = default;
  TDBCodePickList(const TDBCodePickList&) = delete;
  TDBCodePickList& operator=(const TDBCodePickList&) = delete;

  TDBCodePickListItems& PickListItems() { return m_items; }
  const TDBCodePickListItems& PickListItems() const { return m_items; }
  // Every value; the items are copied.
  void Assign(const TDBCodePickList& source);

 private:
  TDBCodePickListItems m_items;
};

class TDBCodePickLists : public TOwnedList<TDBCodePickList> {
 public:
  // The first list whose code equals code ignoring case (the user's locale);
  // nullptr for an empty code or when there is none.
  TDBCodePickList* FindByPickListCode(std::string_view code) const;
};

}  // namespace qdx
