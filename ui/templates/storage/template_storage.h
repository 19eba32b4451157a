// The records, texts and errors of the template rows (PLUGIN rows of type 25): the
// record a template row is created through, the template manager's exception and the
// changes the properties dialog reports. The statements are the template store's
// (template_store.h). GUI thread only.
#pragma once

#include <cstdint>

#include "platform/base/date_time.h"
#include "platform/base/types.h"
#include "shared/wide_exception.h"
#include "ui/templates/storage/known_plugin_records.h"
#include "ui/templates/storage/template_error.h"
#include "ui/templates/storage/template_items.h"

namespace qdx {

// PLUGIN.TYPE of a mail-merge template (TPlugInType).
static_assert(ptMMTemplate == 25);

// What a template row is created or edited through.
struct TTemplatePlugInData {
  WideString PluginID;
  WideString Name;
  std::uint8_t PluginType = ptMMTemplate;
  WideString Family;
  WideString UserID;  // the owner: a user or a security code
  WideString UserName;
  DATE CreateDate = 0;
  DATE ModifyDate = 0;
  std::int32_t Version = 0;
  // The TEMPLATE value the duplicate test compares; not compared when empty.
  WideString TemplateType;
  std::int32_t OutputType = cLetter;  // written as TEMPLATE
  WideString DataCode;
};

// Which values of the properties dialog changed (combined as flags).
enum TTemplatePropertyChange : unsigned {
  pcOutputType = 1,
  pcName = 2,
  pcFamily = 4,
  pcOwner = 8,
  pcMainTable = 16,
};

// The values the properties dialog returned for the selected template.
struct TTemplateProperties {
  int OutputType = cLetter;
  WideString Name;
  WideString Family;
  WideString OwnerID;
  WideString MainTable;
};

namespace template_storage_msg {
inline constexpr char kNewRecordID[] =
    "Error while creating a new record ID. Unable to create the new template.";
inline constexpr char kRetrieveFile[] =
    "An error occurred while retrieving the template file from the database.";
inline constexpr char kFileMissing[] = "File does not exist. ";
inline constexpr char kFileEmpty[] = "File contains no data. ";
inline constexpr char kDuplicate[] = "A plugin with that name, family and owner already exists.";
inline constexpr char kNoBaseTemplate[] =
    "No base template was defined.  Please define your base templates in Tools | Options | Other";
// The two "\n" are the characters of the stored message, not line breaks.
inline constexpr char kNoNormalDot[] =
    "Microsoft Word's Normal.dot file does not exist in \\n%s\\nThis file is needed to create a "
    "new Word Template.";
inline constexpr char kStoreFile[] =
    "An error occurred while storing the new template file to the database:";
inline constexpr char kPostNew[] = "An error occurred while posting the new template:";
inline constexpr char kAttachmentsNotCopied[] =
    "Successfully copied the template but failed to copy 1 or more of the attachments.";
inline constexpr char kUpdateAttachments[] = "Could not update Attachments:";
inline constexpr char kSaveFile[] = "An error occurred while saving the file.";
inline constexpr char kSaveToDatabase[] =
    "An error occurred while saving the template to the database";
inline constexpr char kUpdateType[] = "An error occurred while updating the template type";
inline constexpr char kSavedByAnother[] =
    "Another user has saved this template since you opened it. Your changes have not been "
    "saved; they are still in the editor.";
inline constexpr char kNulInText[] =
    "A template's name, family, owner or main table cannot contain a NUL character.";
inline constexpr char kTemplateNotFound[] =
    "The template was not found in the database. It may have been deleted by another user.";
}  // namespace template_storage_msg

}  // namespace qdx
