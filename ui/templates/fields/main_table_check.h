// Whether a template's merge fields all relate to a main table: each regular field's
// source, read as a table name or a display name of RESYNCTABLEDEFS, must be USERINFO,
// the main table or its address table. The template editor checks before it saves, the
// properties command before it changes the main table. Names compare ignoring case.
// Each query runs on a data manager made for it. GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/types.h"
#include "platform/com/unknown.h"

struct IDispatch;

namespace qdx {

class TMMDataMgr;
class TQDXMergeFields;

using TNewDataMgr = std::function<std::shared_ptr<TMMDataMgr>()>;

// Adds every Word merge field (type 59) of the document whose code names a
// QDXMergeField, in document order, with its code text.
void CollectMergeFields(IDispatch* document, TQDXMergeFields& fields);

// "ADDRESS" for CONTACT, "LEAD_ADDRESS" for LEAD (exactly), else MM_MAINTABLE's
// ADDRESSTABLE_NAME of the main table; empty when it has no row.
WideString GetAddressTable(const TNewDataMgr& newDataMgr, WideStringView mainTable);

// False without a document; true when it holds no such fields.
bool MergeFieldsMatchMainTable(IDispatch* document, WideStringView mainTable,
                               const TNewDataMgr& newDataMgr);

}  // namespace qdx
