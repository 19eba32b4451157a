// A field's parameters as the field editor's pages show them and write them back:
// the readings with their defaults, and each type's controls set from the field and
// saved into it. No checks here: the pages refuse what a field cannot take before a
// save. GUI thread only.
#pragma once

#include "platform/base/types.h"
#include "shared/qdx_merge_fields.h"

namespace qdx {

struct TFieldPageControls;

namespace field_editor_parts {

// A parameter's value; empty when the field lacks it.
const WideString& valueOf(const TQDXMergeField& field, WideStringView name);

}  // namespace field_editor_parts

// Sets the controls of field's page from the field; storedSql takes an SQL field's
// statement as written.
void LoadFieldPage(const TFieldPageControls& ui, TQDXMergeField& field, WideString& storedSql);
// The hyperlink of an SQL field shown as an image or as text, on that inner page.
void LoadHyperlink(const TFieldPageControls& ui, const TQDXMergeField& field, int formatAs);
// Writes the controls of field's page into the field.
void SaveFieldPage(const TFieldPageControls& ui, TQDXMergeField& field,
                   const WideString& storedSql);

}  // namespace qdx
