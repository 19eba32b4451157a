// The engine's exact texts of its data work that carry no engine code: progress
// steps, debug-file names and merge-log messages of the data source and its fill.
// The coded messages are in engine_messages.h.
#pragma once

namespace qdx::engine::msg {

// ---- transfers ----
inline constexpr char16_t kTransferringAttachments[] = u"Transferring attachments...";
inline constexpr char16_t kGettingLibraryFiles[] = u"Getting Ombrex CRM Library files...";
inline constexpr char16_t kGettingLibraryFilesEnd[] = u"Gettting Ombrex CRM Library files...";
inline constexpr char16_t kInsertingActivityRecords[] = u"Inserting activity records...";

// ---- main table ----
inline constexpr char16_t kMainTableFieldsFile[] = u"MainTableFields.xml";

// ---- data source ----
inline constexpr char16_t kCreatingDataSource[] = u"Creating data source...";
inline constexpr char16_t kGettingSQLData[] = u"Getting SQL data for queries...";
inline constexpr char16_t kPopulatingContactData[] = u"Populating data source with contact data...";
inline constexpr char16_t kPopulatingAddressData[] = u"Populating data source with address data...";
inline constexpr char16_t kPopulatingPrimaryAddressData[] =
    u"Populating data source with primary address data...";
inline constexpr char16_t kEvaluatingContacts[] = u"Evaluating contact information...";

inline constexpr char16_t kDoNotSolicitSkipped[] =
    u"The merge could not be processed for \"%s (%s)\" because that contact was marked as \"Do "
    u"Not Solicit\".";
inline constexpr char16_t kInvalidEmail[] =
    u"The e-mail message could not be sent to \"%s (%s)\" because the e-mail address \"%s\" is "
    u"invalid.";
inline constexpr char16_t kMissingEmail[] =
    u"The e-mail message could not be sent to \"%s (%s)\" because an e-mail address is not "
    u"defined.";
inline constexpr char16_t kInvalidFax[] =
    u"The fax message could not be sent to \"%s (%s)\" because the fax number \"%s\" is invalid.";
inline constexpr char16_t kMissingFax[] =
    u"The fax message could not be sent to \"%s (%s)\" because a fax number is not defined.";
// The template's address query may only read (engine error 578).
inline constexpr char16_t kCustomEmailSQLNotSingleSelect[] =
    u"Only a single SELECT statement can be run for the \"Specify address based on SQL\" option.";
// A recipient whose value does not fit its column is left out, and said so.
inline constexpr char16_t kValueTooLong[] =
    u"The merge could not be processed for the record \"%s\" because the value of the \"%s\" "
    u"field is longer than %d characters.";

// ---- the old Word's ODBC user data source ----
inline constexpr char16_t kOdbcDriverMissing[] =
    u"The ODBC driver \"Microsoft Access Driver (*.mdb)\" is not available.";
inline constexpr char16_t kOdbcBuiltInMissing[] = u"The ODBC DSN \"%s\" was not found.";

}  // namespace qdx::engine::msg
