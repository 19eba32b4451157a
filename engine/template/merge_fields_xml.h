// The engine's step over a job's template: every regular merge field whose code
// carries a QDXMergeField element becomes a plain Word merge field named after its
// table and column (kept unique), with one data column (TMergeFieldItem) and its
// query layout; the columns every merge needs come first. Engine apartment thread.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/base/types.h"

namespace qdx {
class LateBound;
class TMainTableFields;
class TMergeFieldItems;
}  // namespace qdx

namespace qdx::engine {

class TJobContext;

struct TMergeFieldsJob {
  const TMainTableFields& map;
  // The table for the table part of a field's name (a table or display name).
  std::function<WideString(WideStringView)> resolveTableName;
  int outputType = 0;        // the engine's OutputType
  int wordMajorVersion = 0;  // TextBefore and TextAfter are the engine's before 10
  // The job's debug folder: in debug mode the items and names are listed there.
  std::filesystem::path debugFolder;
};

// Rewrites the fields of the open template document and saves it; the items are
// cleared first. Engine error 544 for a field whose XML does not parse.
void ProcessMergeFieldsXML(TJobContext& engine, const LateBound& document, TMergeFieldItems& items,
                           const TMergeFieldsJob& job);

// The element's attribute; an OLE error E_UNEXPECTED "Node not found in XML: %s"
// when it is missing (element: the QDXMergeField element's XML text).
WideString GetRequiredAttributeText(WideStringView elementXML, WideStringView name);

}  // namespace qdx::engine
