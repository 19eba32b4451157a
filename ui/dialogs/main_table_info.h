// TMainTableInfo: one mail-merge main table as MM_MAINTABLE and MM_MAINTABLE_FIELD
// describe it, handed to the windows that count or label its records. The field
// names say which fields of the main table stand for the CONTACT fields of the same
// role; empty where the table has no such field. A plain value.
#pragma once

#include "platform/base/types.h"

namespace qdx {

struct TMainTableInfo {
  WideString MainTableID;
  WideString EntityNamePlural;
  WideString EntityNameSingular;
  WideString MainTableName;
  WideString MainTableBindField;
  WideString AddressTableName;
  WideString AddressTableBindField;
  WideString AddressTablePickListID;
  bool AddressTableSuppMultiAddr = false;
  WideString EmailField;
  WideString FaxField;
  WideString DoNotEmailField;
  WideString DoNotMailField;
  WideString DoNotFaxField;
  WideString DoNotSolicitField;
  WideString FirstNameField;
  WideString LastNameField;
};

}  // namespace qdx
