// What the main dialog reads of templates and of the records single-document mode
// names: a template's name and id, its row and the custom properties of its file, its
// attachments, an opportunity's description and a main-table record's name. Every
// value reaches the database as a bound parameter; a failed read has been shown and
// answers as if nothing was found. GUI thread only.
#pragma once

#include "platform/base/types.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/templates/storage/template_attachments.h"

namespace qdx {

class TMailMergeSession;

// What a template row and the custom properties of its file give the dialog.
struct TTemplateDefaults {
  int OutputType = 2;  // 0 e-mail, 1 fax, 2 letter
  WideString MainTable = u"CONTACT";
  WideString EmailFormat;  // "HTML", "Rich Text", or empty for plain text
  WideString From;
  WideString Subject;
};

// The template's name; empty when there is none.
WideString TemplateNameOf(const TMailMergeSession& session, WideStringView pluginID);
// The PLUGINID of the plug-in "family:name" (split at the first colon, both parts
// required, names compared upper-cased), through the template store; empty when none.
// name gets the name part.
WideString TemplateIDByName(const TMailMergeSession& session, WideStringView familyAndName,
                            WideString& name);
// The template's row and the custom properties of its file, read from a private copy
// made for the call.
TTemplateDefaults LoadTemplateProperties(const TMailMergeSession& session, WideStringView pluginID);
// Replaces attachments by the template's stored and library files (the attachment
// loader's rows).
void LoadTemplateAttachments(const TMailMergeSession& session, WideStringView pluginID,
                             TTemplateAttachments& attachments);
WideString OpportunityDescription(const TMailMergeSession& session, WideStringView id);
// "first last" of the main table's record; empty when there is none or no main table.
WideString RecordNameOf(const TMailMergeSession& session, const TMainTableInfo& table,
                        WideStringView id);

}  // namespace qdx
