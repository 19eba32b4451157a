// The engine's exact texts: the messages of the engine codes 513 to 585, named by
// their code and their opening words, and the fixed sentences of the engine's own
// boxes, traces and progress reports. They are translation keys as well, so every
// byte counts, odd spellings included. Constants only; any thread.
#pragma once

namespace qdx::engine::msg {

// ---- messages of the engine codes ----
inline constexpr char16_t k514ConnectionString[] =
    u"The ConnectionString property has not been set.";
inline constexpr char16_t k514ConnectionStringDefined[] =
    u"The ConnectionString property has not been defined.";
inline constexpr char16_t k515TransportType[] = u"The TransportType property has not been set.";
inline constexpr char16_t k515TransportTypeDefined[] =
    u"The TransportType property has not been defined.";
inline constexpr char16_t k515CreateDataAccessComponentsTransportType[] =
    u"Unable to create data access components. The TransportType is invalid.";
inline constexpr char16_t k516EmailClient[] = u"The EmailClient property not been set.";
inline constexpr char16_t k516EmailClientDefined[] =
    u"The EmailClient property has not been defined.";
inline constexpr char16_t k517UserID[] = u"The UserID property has not been set.";
inline constexpr char16_t k517UserIDDefined[] = u"The UserID property has not been defined.";
inline constexpr char16_t k518AttachmentPath[] = u"The AttachmentPath property has not been set.";
inline constexpr char16_t k518AttachmentPathCouldFound[] =
    u"The Attachment path \"%s\" could not be found.";
inline constexpr char16_t k518AttachmentPathDefined[] =
    u"The AttachmentPath property has not been defined.";
inline constexpr char16_t k519LibraryPath[] = u"The LibraryPath property has not been set.";
inline constexpr char16_t k519LibraryPathDefined[] =
    u"The LibraryPath property has not been defined.";
inline constexpr char16_t k519LibraryPathCouldFound[] =
    u"The Library path \"%s\" could not be found.";
inline constexpr char16_t k520BaseKeyCodeRequiredRemotes[] =
    u"The BaseKeyCode property has not been set. It is required for Remotes.";
inline constexpr char16_t k520BaseKeyCodeDefinedBaseKeyCodeRequiredRemotes[] =
    u"The BaseKeyCode property has not been defined. The BaseKeyCode property is required for "
    u"Remotes.";
inline constexpr char16_t k520BaseKeyCodeDefinedButRemoteFalse[] =
    u"The BaseKeyCode property has been defined, but the Remote property is set to False.";
inline constexpr char16_t k521SiteCode[] = u"The SiteCode property has not been set.";
inline constexpr char16_t k521SiteCodeDefined[] = u"The SiteCode property has not been defined.";
inline constexpr char16_t k522MicrosoftWordInstalledInstalledIncorrectly[] =
    u"Microsoft Word is not installed, or is installed incorrectly.";
inline constexpr char16_t k522Word32BitVersionRequired[] =
    u"A 32-bit version of Microsoft Word 2010 or later is required. Please install a compatible "
    u"version of Microsoft Word to continue";
inline constexpr char16_t k524MicrosoftOutlookInstalledInstalledIncorrectly[] =
    u"Microsoft Outlook is not installed, or is installed incorrectly.";
inline constexpr char16_t k524VersionMicrosoftOutlookInstalledUnsupported[] =
    u"The version of Microsoft Outlook that is installed is unsupported. Supported versions are "
    u"Outlook 2000 or higher.";
inline constexpr char16_t k526ErrorDisplayingFaxOptionsDialog[] =
    u"There was an error in displaying the Mail Merge Fax Options dialog. ";
inline constexpr char16_t k526UnknownErrorDisplayingFaxOptions[] =
    u"There was an unknown error in displaying the Mail Merge Fax Options dialog.";
inline constexpr char16_t k528OmbrexCRMDocumentInvalid[] = u"The Ombrex CRM Document is invalid.";
inline constexpr char16_t k529StartOpen[] = u"Unable to start Mail Merge. Unable to open %s.";
inline constexpr char16_t k530StartOmbrexCRMDocumentCould[] =
    u"Unable to start Mail Merge. The Ombrex CRM Document could not be created.";
inline constexpr char16_t k532RequestedMicrosoftWordTemplateEither[] =
    u"The requested Microsoft Word template was either not found in the database, or your security "
    u"rights prevent you from using this template.";
inline constexpr char16_t k533DATAPluginIDNull[] = u"The DATA for the PluginID %s is null.";
inline constexpr char16_t k534MainTableTableQueryEmpty[] = u"The main table table query is empty.";
inline constexpr char16_t k534AddressTableQueryEmpty[] = u"The address table query is empty.";
inline constexpr char16_t k534USERINFOTableQueryEmpty[] = u"The USERINFO table query is empty.";
inline constexpr char16_t k534PLUGINATTACHMENTTableQueryEmptyDownloadRegularAttachments[] =
    u"The PLUGINATTACHMENT table query is empty in DownloadRegularAttachments().";
inline constexpr char16_t k534QueryEmptyGetPreviewEntity[] =
    u"The query is empty in GetPreviewEntity().";
inline constexpr char16_t k534LabelNameQueryEmpty[] = u"The label name query is empty.";
inline constexpr char16_t k535Canceled[] = u"The Mail Merge was canceled.";
inline constexpr char16_t k536DefaultValueProvidedGetValidFileNameToken[] =
    u"A default value was not provided for GetValidFileNameToken().";
inline constexpr char16_t k536CreateFolder[] = u"Unable to create the folder \"%s\".";
inline constexpr char16_t k536IncorrectParameterUsedHandleProgress[] =
    u"Incorrect parameter used in HandleProgress.";
inline constexpr char16_t k536ErrorOccurredGetGroupSQL[] =
    u"The following error occurred in GetGroupSQL: %s";
inline constexpr char16_t k536AddressSelectionPromptEncounteredError[] =
    u"The address selection prompt encountered an error. ";
inline constexpr char16_t k536AddressSelectionPromptEncounteredUnknown[] =
    u"The address selection prompt encountered an unknown error.";
inline constexpr char16_t k537OmbrexCRMLibraryFileFileID[] =
    u"An Ombrex CRM Library file FileID is missing from one of the Attachments in the Attachments "
    u"collection.";
inline constexpr char16_t k537OmbrexCRMLibraryFileFileName[] =
    u"An Ombrex CRM Library file FileName is missing from one of the Attachments in the "
    u"Attachments collection.";
inline constexpr char16_t k537SalesLibraryFileAvailableBut[] =
    u"The Sales Library file \"%s\" is available, but has not been delivered.";
inline constexpr char16_t k537SalesLibraryFileOrderedBut[] =
    u"The Sales Library file \"%s\" has been ordered, but has not been delivered.";
inline constexpr char16_t k537CrateDirectory[] = u"Unable to crate the directory %s.";
inline constexpr char16_t k537Save[] = u"Unable to save %s. %s";
inline constexpr char16_t k537FullyQualifiedLocalPathOmbrexCRMLibraryFile[] =
    u"The FullyQualifiedLocalPath for an Ombrex CRM Library file was not defined.";
inline constexpr char16_t k537ErrorOccurredProcessingOmbrexCRM[] =
    u"An error occurred processing an Ombrex CRM Library file. %s";
inline constexpr char16_t k537UnexpectedErrorOccurredProcessingOmbrex[] =
    u"An unexpected error occurred processing Ombrex CRM Library files.";
inline constexpr char16_t k537OmbrexCRMLibraryFileFound[] =
    u"The Ombrex CRM Library file \"%s\" was not found.";
inline constexpr char16_t k537ErrorOccurredProcessingOmbrexCRM2[] =
    u"An error occurred processing an Ombrex CRM Library File. %s";
inline constexpr char16_t k537LibraryFileOutsideFolder[] =
    u"The Ombrex CRM Library file \"%s\" lies outside its library folder.";
inline constexpr char16_t k538AttachmentsKeysObjectNilPopulateStatusList[] =
    u"The Attachments Keys object was nil in PopulateStatusList().";
inline constexpr char16_t k538ATtachmentKeysObjectNilPopulateStatusList[] =
    u"The ATtachment Keys object was nil in PopulateStatusList().";
inline constexpr char16_t k538MainTableTableQueryObject[] =
    u"The main table table query object is nil in PopulateDataSource().";
inline constexpr char16_t k538AddressTableQueryObjectNil[] =
    u"The address table query object is nil in PopulateDataSource().";
inline constexpr char16_t k538USERINFOTableQueryObjectNil[] =
    u"The USERINFO table query object is nil in PopulateDataSource().";
inline constexpr char16_t k538PLUGINATTACHMENTTableQueryObjectNil[] =
    u"The PLUGINATTACHMENT table query object is nil in DownloadRegularAttachments().";
inline constexpr char16_t k538DataIslandsNilGetAttachmentsFromPlugin[] =
    u"The DataIslands are nil in GetAttachmentsFromPlugin().";
inline constexpr char16_t k538QueryObjectNilGetAttachmentsFromPlugin[] =
    u"A Query object is nil in GetAttachmentsFromPlugin().";
inline constexpr char16_t k538HistoryQueryNilCreateHistoryRecords[] =
    u"The History query was nil in CreateHistoryRecords().";
inline constexpr char16_t k538HistoryRecordsetNilCreateHistoryRecords[] =
    u"The History recordset was nil in CreateHistoryRecords().";
inline constexpr char16_t k538AttachmentQueryNilCreateAttachmentRecords[] =
    u"The Attachment query was nil in CreateAttachmentRecords()..";
inline constexpr char16_t k538AttachmentRecordsetNilCreateAttachmentRecords[] =
    u"The Attachment recordset was nil in CreateAttachmentRecords().";
inline constexpr char16_t k538LabelNameQueryObjectNil[] =
    u"The label name query object is nil in GetLabelName().";
inline constexpr char16_t k539GroupIDParameterMissingGetCrystalOrderBySQL[] =
    u"The GroupID parameter is missing in GetCrystalOrderBySQL().";
inline constexpr char16_t k539ErrorGettingGroupInfo[] = u"There was an error getting group info. ";
inline constexpr char16_t k539UnknownErrorGettingGroupInfo[] =
    u"There was an unknown error getting group info.";
inline constexpr char16_t k539RequestUniqiueKeysReturnedUnepxected[] =
    u"The request for uniqiue keys returned an unepxected result.";
inline constexpr char16_t k539MergeWithValueWithExtEnityNameCurrentlyImplemented[] =
    u"The MergeWith value of withExtEnityName is not currently implemented.";
inline constexpr char16_t k539AttachmentKeysCountIncorrectPopulateStatusList[] =
    u"The Attachment Keys count was incorrect in PopulateStatusList().";
inline constexpr char16_t k539HistoryKeysCountIncorrectPopulateStatusList[] =
    u"The History Keys count was incorrect in PopulateStatusList().";
inline constexpr char16_t k539WereNoFieldsFoundTemplate[] =
    u"There were no merge fields found in the \"%s\" template.";
inline constexpr char16_t k539UnexpectedErrorProcessingFields[] =
    u"There was an unexpected error processing the merge fields.";
inline constexpr char16_t k539DataIslandsCountGetAttachmentsFromPluginIncorrect[] =
    u"The DataIslands count in GetAttachmentsFromPlugin() is incorrect.";
inline constexpr char16_t k539InsertResultActivityRecordsReturned[] =
    u"The insert result for Activity records was not returned.";
inline constexpr char16_t k539InsertResultActiivtyRecordsReturned[] =
    u"The insert result for Actiivty records was not returned.";
inline constexpr char16_t k539ErrorInsertingActivityRecords[] =
    u"There was an error inserting Activity records. ";
inline constexpr char16_t k539ErrorGettingPrinterInformation[] =
    u"There was an error getting the printer information. ";
inline constexpr char16_t k539UnknownErrorGettingPrinterInformation[] =
    u"There was an unknown error getting the printer information.";
inline constexpr char16_t k539InsertResultReturned[] = u"The %s insert result was not returned.";
inline constexpr char16_t k539ErrorInsertingRecords[] =
    u"There was an error inserting %s records. ";
inline constexpr char16_t k539UpdateResultReturned[] = u"The %s update result was not returned.";
inline constexpr char16_t k539ErrorUpdatingRecords[] = u"There was an error updating %s records. ";
inline constexpr char16_t kRecordsNotCommitted[] = u"The changes were not committed.";
inline constexpr char16_t k539LocateAccountManagerInfoAccountID[] =
    u"Unable to locate the account manager info for AccountID \"%s\".";
inline constexpr char16_t k539GroupIDParameterMissingGetGroupSQL[] =
    u"The GroupID parameter is missing in GetGroupSQL().";
inline constexpr char16_t k539CurrentContactIDCurrentEntityIDOmbrexCRMDocument[] =
    u"The CurrentContactID or CurrentEntityID property is not set on the Ombrex CRM Document "
    u"Description. This property must be set when the MergeWith type is withCurrentEntity.";
inline constexpr char16_t k539ImproperUseUseCurrentContactIDMethod[] =
    u"Improper use of the UseCurrentContactID method.";
inline constexpr char16_t k539ContactIDsEntityIDsOmbrexCRMDocument[] =
    u"The ContactIDs or EntityIDs property is not set on the Ombrex CRM Document Description. This "
    u"property must be set when the MergeWith type is withEntityIDs.";
inline constexpr char16_t k539ImproperUseUseContactIDsMethod[] =
    u"Improper use of the UseContactIDs method.";
inline constexpr char16_t k539GroupIDOmbrexCRMDocumentDescription[] =
    u"The GroupID property is not set on the Ombrex CRM Document Description. This property must "
    u"be set when the MergeWith type is withCurrentGroup or withSpecificGroup.";
inline constexpr char16_t k539AccountIDOmbrexCRMDocumentDescription[] =
    u"The AccountID property is not set on the Ombrex CRM Document Description. This property must "
    u"be set when the MergeWith type is withAccount.";
inline constexpr char16_t k539OpportunityIDOmbrexCRMDocumentDescription[] =
    u"The OpportunityID property is not set on the Ombrex CRM Document Description. This property "
    u"must be set when the MergeWith type is withOpportunity.";
inline constexpr char16_t k539CurrentEntityIDMergePreviewCalled[] =
    u"The CurrentEntityID property is not set. This property must be set when MergePreview() is "
    u"called.";
inline constexpr char16_t k539CurrentEntityIDOmbrexCRMDocumentDescription[] =
    u"The CurrentEntityID property is not set on the Ombrex CRM Document Description. This "
    u"property must be set when the MergeWith type is withCurrentEntityID.";
inline constexpr char16_t k539ContactIDsMergeFromPluginCalled[] =
    u"The ContactIDs property is not set. This property must be set when MergeFromPlugin() is "
    u"called.";
inline constexpr char16_t k540OneMoreErrorsOccurredDuring[] =
    u"One or more errors occurred during an UpdateBatch operation, while trying to insert Activity "
    u"records.";
inline constexpr char16_t k540OneMoreErrorsOccurredDuring2[] =
    u"One or more errors occurred during an UpdateBatch operation, while trying to insert %s "
    u"records.";
inline constexpr char16_t k540OneMoreErrorsOccurredDuring3[] =
    u"One or more errors occurred during an UpdateBatch operation, while trying to update %s "
    u"records.";
inline constexpr char16_t k543OuputTypePrinterButPrinter[] =
    u"The ouput type is Printer, but the printer name has not been defined.";
inline constexpr char16_t k544XMLParseErrorProcessMergeFieldsXML[] =
    u"There was an XML parse error in ProcessMergeFieldsXML() (%d). %s";
inline constexpr char16_t k544XMLDocumentElementNilProcessMergeFieldsXML[] =
    u"The XML documentElement was nil in ProcessMergeFieldsXML().";
inline constexpr char16_t k545ErrorCreateDataSourceErrorSourceErrorCode[] =
    u"There was an error in CreateDataSource(). Error: %s. Source: %s. ErrorCode: %d.";
inline constexpr char16_t k545ErrorCreateDataSourceErrorErrorCode[] =
    u"There was an error in CreateDataSource(). Error: %s. ErrorCode: %d.";
inline constexpr char16_t k545ErrorCreateDataSourceError[] =
    u"There was an error in CreateDataSource(). Error: %s.";
inline constexpr char16_t k546ErrorRequestingDataClientData[] =
    u"There was an error requesting data from the client. The data was empty.";
inline constexpr char16_t k546ErrorRequestingDataClient[] =
    u"There was an error requesting data from the client. %s";
inline constexpr char16_t k546UnknownErrorRequestingDataClient[] =
    u"There was an unknown error requesting data from the client.";
inline constexpr char16_t k546ErrorRequestingDataClient2[] =
    u"There was an error requesting data from the client. ";
inline constexpr char16_t k547USERINFOTableQueryReturnedUnexpected[] =
    u"The USERINFO table query returned an unexpected record count.";
inline constexpr char16_t k548ErrorFilteringHTML[] = u"There was an error filtering HTML. ";
inline constexpr char16_t k549UnknownErrorGettingGroupInfo[] =
    u"There was an unknown error getting group info.";
inline constexpr char16_t k550PLUGINATTACHIDMissingRecordDownloadRegularAttachments[] =
    u"The PLUGINATTACHID is missing for a record in DownloadRegularAttachments().";
inline constexpr char16_t k550DATATemplateAttachmentNullDownloadRegularAttachments[] =
    u"The DATA for the template attachment %s is null in DownloadRegularAttachments().";
inline constexpr char16_t k550AttachmentAddedMergeFromPluginExWrongType[] =
    u"There was an attachment added in MergeFromPluginEx that was of the wrong type. Only "
    u"temporary attachments are supported for the Attachments parameter of this method.";
inline constexpr char16_t k550ErrorDownloadingIdentifyingAttachmentFileName[] =
    u"There was an error downloading or identifying an attachment (FileName: %s; PluginAttachID: "
    u"%s; FileID: %s; Type: %d).";
inline constexpr char16_t k550Error[] = u"There was an error %s \"%s\" to \"%s\". %s";
inline constexpr char16_t k550TemplateAttachmentFileName[] =
    u"The file name \"%s\" of the template attachment %s is not a plain file name.";
inline constexpr char16_t k551FileDirectoryDefined[] =
    u"The FileDirectory property has not been defined.";
inline constexpr char16_t k551FileDirectoryCouldFound[] =
    u"The FileDirectory \"%s\" could not be found.";
inline constexpr char16_t k552ErrorTryingOpenMicrosoftWord[] =
    u"There was an error trying to open \"%s\". Microsoft Word may need to be terminated using "
    u"task manager. %s";
inline constexpr char16_t k553ErrorDisplayingAddressLabelsDialog[] =
    u"There was an error in displaying the Address Labels dialog. ";
inline constexpr char16_t k553UnknownErrorDisplayingAddressLabels[] =
    u"There was an unknown error in displaying the Address Labels dialog.";
inline constexpr char16_t k555JobIDCouldRetrieved[] =
    u"The Mail Merge job ID could not be retrieved.";
inline constexpr char16_t k556ErrorEditAfter[] = u"There was an error in EditAfter. %s";
inline constexpr char16_t k556UnknownErrorEditAfterPleaseSave[] =
    u"There was an unknown error in EditAfter. Please save and close any open Microsoft Word "
    u"documents and use Task Manager to terminate WINWORD.EXE.";
inline constexpr char16_t k556UnknownErrorEditAfter[] = u"There was an unknown error in EditAfter.";
inline constexpr char16_t k557ErrorEditBefore[] = u"There was an error in EditBefore. %s";
inline constexpr char16_t k557UnknownErrorEditBefore[] =
    u"There was an unknown error in EditBefore.";
inline constexpr char16_t k558MAPIProfileFoundComputer[] =
    u"The MAPI profile \"%s\" was not found on this computer.";
inline constexpr char16_t k559QueryInterfaceFailedEditInfoParameterGetEditInfo[] =
    u"QueryInterface failed on the EditInfo parameter in GetEditInfo.";
inline constexpr char16_t k559EditInfoParameterGetEditInfoWrongType[] =
    u"The EditInfo parameter in GetEditInfo was of the wrong type.";
inline constexpr char16_t k559QueryInterfaceFailedEditInfosParameterGetEditInfos[] =
    u"QueryInterface failed on the EditInfos parameter in GetEditInfos.";
inline constexpr char16_t k559EditInfosParameterGetEditInfosWrongType[] =
    u"The EditInfos parameter in GetEditInfos was of the wrong type.";
inline constexpr char16_t k559EditInfoNilGetEmailHistoryNotes[] =
    u"The EditInfo was nil in GetEmailHistoryNotes().";
inline constexpr char16_t k559EditInfoNilSendDocumentsViaEmail[] =
    u"The EditInfo was nil in SendDocumentsViaEmail().";
inline constexpr char16_t k560PrintLabelsLabelIDUndefined[] =
    u"Unable to print labels. The LabelID is undefined.";
inline constexpr char16_t k560PrintLabelsLabelPrinterUndefined[] =
    u"Unable to print labels. The label printer is undefined. A default printer is also undefined.";
inline constexpr char16_t k561ProcessMarked[] =
    u"Unable to process mail merge. The %s was marked \"%s\".";
inline constexpr char16_t k561ProcessHadInvalidMissingE[] =
    u"Unable to process mail merge. The %s had an invalid or missing e-mail address.";
inline constexpr char16_t k561ProcessHadInvalidMissingFax[] =
    u"Unable to process mail merge. The %s had an invalid or missing fax number.";
inline constexpr char16_t k561ProcessDoesMeetCriteriaInvalid[] =
    u"Unable to process mail merge. The %s does not meet the merge criteria, or has invalid or "
    u"missing information.";
inline constexpr char16_t k561ProcessDoMeetCriteriaE[] =
    u"Unable to process mail merge. The %s do not meet the merge criteria (e.g. \"Do Not "
    u"Solicit\"), and/or have invalid or missing e-mail addresses or fax numbers.";
inline constexpr char16_t k562NoContacts[] = u"There are no contacts to merge to.";
inline constexpr char16_t k563ProcessNoContacts[] =
    u"Unable to process mail merge. There are no %s for any of the contacts.";
inline constexpr char16_t k563ProcessContactDoesHave[] =
    u"Unable to process mail merge. The contact does not have an %s.";
inline constexpr char16_t k564PluginTypeInvalidOnlyType[] =
    u"The plugin type is invalid. Only type 25 templates are supported.";
inline constexpr char16_t k565ErrorCopying[] = u"There was an error copying \"%s\" to \"%s\". %s";
inline constexpr char16_t k566OnRequestFormatEventFmtOwnerSuccessfulBut[] =
    u"The OnRequestFormat event for fmtOwner was successful, but the result was empty.";
inline constexpr char16_t k566ErrorOnRequestFormatFmtOwner[] =
    u"There was an error in OnRequestFormat (fmtOwner). %s";
inline constexpr char16_t k566UnknownErrorOnRequestFormatFmtOwner[] =
    u"There was an unknown error in OnRequestFormat (fmtOwner).";
inline constexpr char16_t k566OnRequestFormatEventFmtUserSuccessfulBut[] =
    u"The OnRequestFormat event for fmtUser was successful, but the result was empty.";
inline constexpr char16_t k566ErrorOnRequestFormatFmtUser[] =
    u"There was an error in OnRequestFormat (fmtUser). %s";
inline constexpr char16_t k566UnknownErrorOnRequestFormatFmtUser[] =
    u"There was an unknown error in OnRequestFormat (fmtUser).";
inline constexpr char16_t k567AliasMissingFieldFieldIncorrect[] =
    u"The Alias is missing for the \"%s\" field. The field may be incorrect or invalid.";
inline constexpr char16_t k568MergeFieldItemCouldFoundField[] =
    u"The MergeFieldItem could not be found for the \"%s\" field";
inline constexpr char16_t k569ErrorOccurredInitialize[] =
    u"The following error occurred in Initialize(): %s";
inline constexpr char16_t k571TextFileDefinedGetEmailHistoryNotes[] =
    u"The text file was not defined in GetEmailHistoryNotes().";
inline constexpr char16_t k571FileCouldFound[] = u"The file \"%s\" could not be found.";
inline constexpr char16_t k572ErrorReadingDocumentProperties[] =
    u"There was an error reading document properties.";
inline constexpr char16_t k573EditAfterOptionCannotTrueMergeSilently[] =
    u"The EditAfter option cannot be True when MergeSilently is True.";
inline constexpr char16_t k573EditBeforeOptionCannotTrueMergeSilently[] =
    u"The EditBefore option cannot be True when MergeSilently is True.";
inline constexpr char16_t k573DoPrintLabelsOptionCannotTrueMergeSilently[] =
    u"The DoPrintLabels option cannot be True when MergeSilently is True.";
inline constexpr char16_t k573RunAsOptionCannotRaProposalRaSalesProcess[] =
    u"The RunAs option cannot be raProposal or raSalesProcess when MergeSilently is True.";
inline constexpr char16_t k574ErrorDeterminingDatabaseType[] =
    u"There was an error determining the database type. %s.";
inline constexpr char16_t k574ErrorDeterminingDatabaseType2[] =
    u"There was an error determining the database type.";
inline constexpr char16_t k575ErrorProcessingOpportunityProductTable[] =
    u"There was an error processing the \"%s\" Opportunity Product table merge field. The column "
    u"information was missing.";
inline constexpr char16_t k575ErrorProcessingOpportunityProductTable2[] =
    u"There was an error processing the \"%s\" Opportunity Product table merge field. The column "
    u"information was ivalid.";
inline constexpr char16_t k575CurrencyRateOpportunityIDGreaterThan[] =
    u"The currency rate for the OpportunityID \"%s\" must be greater than zero.";
inline constexpr char16_t k575CreateOpportunityProductTableOpportunity[] =
    u"Unable to create the Opportunity Product table. The Opportunity ID is missing.";
inline constexpr char16_t k575TemplateContainsQDXSPECIALOPPPRODUCTTABLEField[] =
    u"The template \"%s\" contains a QDXSPECIAL_OPPPRODUCTTABLE field, which can only be used for "
    u"Opportunity merges.";
inline constexpr char16_t k575OpportunityIDHaveAccessCouldFound[] =
    u"An OpportunityID that you have access to could not be found. The template \"%s\" contains a "
    u"QDXSPECIAL_OPPPRODUCTTABLE field which requires an OpportunityID.";
inline constexpr char16_t k575QDXSPECIALOPPPRODUCTTABLEFieldIdentifierExpected[] =
    u"The QDXSPECIAL_OPPPRODUCTTABLE field identifier was expected, but could not be found.";
inline constexpr char16_t k575QDXSPECIALSQLFieldIdentifierExpected[] =
    u"The QDXSPECIAL_SQL field identifier was expected, but could not be found.";
inline constexpr char16_t k575QDXSPECIALCUSTOMFieldIdentifierExpected[] =
    u"The QDXSPECIAL_CUSTOM field identifier was expected, but could not be found.";
inline constexpr char16_t k576ErrorProcessingSQLField[] =
    u"There was an error processing the \"%s\" SQL merge field. %s (%d)";
inline constexpr char16_t k576ErrorProcessingSQLField2[] =
    u"There was an error processing the \"%s\" SQL merge field. %s";
inline constexpr char16_t k576ErrorProcessingSQLFieldDatabase[] =
    u"There was an error processing the \"%s\" SQL merge field. The \"%s\" database field was not "
    u"a blob.";
inline constexpr char16_t k576ErrorProcessingSQLFieldImage[] =
    u"There was an error processing the \"%s\" SQL merge field. The image \"%s\" could not be "
    u"found.";
inline constexpr char16_t k577BaseCurrencySymbolValueDefinedDefinedMultiCurrency[] =
    u"The BaseCurrencySymbol property value has not been defined. This property must be defined "
    u"when the MultiCurrency property has been set to True.";
inline constexpr char16_t k577ExchangeRateInformationCouldFound[] =
    u"The exchange rate information could not be found for the Opportunity \"%s\".";
inline constexpr char16_t k578SQLMissingSpecifyAddressBased[] =
    u"The SQL is missing for the \"Specify address based on SQL\" option.";
inline constexpr char16_t k579CreateFaxProviderObject[] =
    u"Unable to create Fax Provider object. %s (%d).";
inline constexpr char16_t k579CreateFaxProviderObject2[] =
    u"Unable to create Fax Provider object. %s";
inline constexpr char16_t k579FaxProviderInstalledInstalledIncorrectly[] =
    u"The Fax Provider is not installed or is installed incorrectly.";
inline constexpr char16_t k579FaxProviderConfiguredConfiguredIncorrectly[] =
    u"The Fax Provider is not configured or is configured incorrectly.";
inline constexpr char16_t k579DefinedFaxProviderDoesSupport[] =
    u"The defined Fax Provider does not support the IFaxProvider interface.";
inline constexpr char16_t k579FaxProviderGUIDUndefinedDefined[] =
    u"The Fax Provider GUID is undefined or is defined incorrectly.";
inline constexpr char16_t k579FaxProviderGUIDInvalid[] =
    u"The Fax Provider GUID \"%s\" is invalid.";
inline constexpr char16_t k579UnexpectedErrorSettingIFaxDocRecipientEntityID[] =
    u"There was an unexpected error setting the IFaxDoc.RecipientEntityID or IFaxDoc.MainTable "
    u"property.";
inline constexpr char16_t k580OpportunityIDValueDefinedDefinedSales[] =
    u"The OpportunityID property value has not been defined. This property must be defined for a "
    u"Sales Process.";
inline constexpr char16_t k581InstancesMicrosoftWordRunningOne[] =
    u"There are %d instances of Microsoft Word running. One or more instances may be hung. Mail "
    u"Merge cannot proceed until the hung instances have been terminated. You may need to use Task "
    u"Manager to terminate WINWORD.EXE.";
inline constexpr char16_t k581CannotProceedUntilMicrosoftWord[] =
    u"Mail Merge cannot proceed until Microsoft Word has been terminated.";
inline constexpr char16_t k581CannotProceedUntilMicrosoftWord2[] =
    u"Mail Merge cannot proceed until Microsoft Word has been terminated. Use the Task Manager to "
    u"terminate WINWORD.EXE.";
inline constexpr char16_t k582TemplateMainTableSupported[] =
    u"The template's main table \"%s\" is not supported.";
inline constexpr char16_t k582DataShouldContainedMMMAINTABLE[] =
    u"The data that should be contained in the MM_MAINTABLE and MM_MAINTABLE_FIELD tables could "
    u"not be retrieved.";
inline constexpr char16_t k583BaseTableDefined[] = u"The BaseTable property has not been defined.";
inline constexpr char16_t k584ProcessMarked[] =
    u"Unable to process mail merge. The %s was marked \"%s\".";
inline constexpr char16_t k584ProcessHadInvalidMissingE[] =
    u"Unable to process mail merge. The %s had an invalid or missing e-mail address.";
inline constexpr char16_t k584ProcessHadInvalidMissingFax[] =
    u"Unable to process mail merge. The %s had an invalid or missing fax number.";
inline constexpr char16_t k584ProcessDoesMeetCriteriaInvalid[] =
    u"Unable to process mail merge. The %s does not meet the merge criteria, or has invalid or "
    u"missing information.";
inline constexpr char16_t k584ProcessDoMeetCriteriaE[] =
    u"Unable to process mail merge. The %s do not meet the merge criteria (e.g. \"Do Not "
    u"Solicit\"), and/or have invalid or missing e-mail addresses or fax numbers.";
inline constexpr char16_t k585PickListCouldLocatedPickListItemCode[] =
    u"The PickList could not be located for the PickListItemCode \"%s\".";

// ---- cancellation and the fatal-error box ----
inline constexpr char16_t kRequestCanceled[] = u"The Mail Merge request was canceled.";
inline constexpr char16_t kCancelCaption[] = u"Ombrex CRM";
inline constexpr char16_t kErrorCaption[] = u"Error";
inline constexpr char16_t kFatalErrorPrefix[] =
    u"The Mail Merge Engine encountered an error and cannot continue. ";
inline constexpr char16_t kConfirmationCaption[] = u"Confirmation";
inline constexpr char16_t kConfirmCancel[] =
    u"Are you sure you want to cancel this Mail Merge? Any data activities that may have "
    u"transpired cannot be undone.";

// ---- the job flow ----
inline constexpr char16_t kStartingMailMerge[] = u"Starting Mail Merge processing.";
inline constexpr char16_t kFinishedMailMerge[] = u"Finished Mail Merge processing.";
inline constexpr char16_t kInitializingMailMerge[] = u"Initializaing Mail Merge...";
inline constexpr char16_t kRetrievingTemplate[] = u"Retrieving Word Template from database...";
inline constexpr char16_t kProcessingAttachments[] = u"Processing attachments...";
inline constexpr char16_t kProcessingLibraryFiles[] = u"Processing Ombrex CRM Library files...";
inline constexpr char16_t kUnknownFile[] = u"Unknown File %d";
inline constexpr char16_t kStartingWord[] = u"Starting Microsoft Word...";
inline constexpr char16_t kOpeningTemplate[] = u"Opening template...";
inline constexpr char16_t kFinished[] = u"Finished.";
inline constexpr char16_t kThereWereErrors[] = u"There were errors.";
inline constexpr char16_t kTransferringLogFile[] = u"Transferring log file...";
inline constexpr char16_t kWordInstanceCount[] = u"Word instance count: ";
inline constexpr char16_t kFailedMergeEntry[] =
    u"%d error(s) occurred during the merge. The group \"%s\" has been created for the failed "
    u"merge(s). To see the group you may need to refresh your database.";
// A job that ends after its delivery started names each recipient it did not reach
// and how many it did, so that a job run again for those alone reaches nobody twice.
inline constexpr char16_t kNotDeliveredJobEnded[] =
    u"%s was not delivered: the job ended first. %s";
inline constexpr char16_t kDeliveredBeforeJobEnded[] =
    u"%d of %d recipients were delivered before the job ended.";
inline constexpr char16_t kDeliveredList[] = u" Delivered: %s.";
// CRM rows a job could not write for recipients it reached: a rerun would reach them
// again, so each names what is missing.
inline constexpr char16_t kAttachmentRowsRefused[] =
    u"The ATTACHMENT rows of %d delivered recipient(s) could not be written: %s Their "
    u"HISTORY rows were written without the attachment, and their letters were taken out "
    u"of the attachment store: %s.";
inline constexpr char16_t kRefusedLettersStayed[] =
    u"These letters have no ATTACHMENT row but could not be taken out of the attachment "
    u"store: %s.";
inline constexpr char16_t kCRMRowsNotWritten[] =
    u"Every recipient was delivered, but the job ended before its CRM rows were all "
    u"written: %s Running the whole job again would deliver to every recipient again.";
inline constexpr char16_t kOnlyCreateDataSource1[] =
    u"You are currently running Mail Merge using the \"only create data source\" mode.%sThe "
    u"Microsoft Word template (.dot) and Microsoft Access database (.mdb) have been placed in "
    u"\"%s\". ";
inline constexpr char16_t kOnlyCreateDataSource2[] =
    u"You can use the Microsoft Word Mail Merge Wizard to complete the mail merge.";
inline constexpr char16_t kUnableToMoveLog[] =
    u"Unable to move the log file from \"%s\" to \"%s\". %s";
inline constexpr char16_t kErrorClosingDownEngine[] =
    u"There was an error closing down the Mail Merge Engine. ";
// A step of the job that this build cannot run: the job fails rather than skip it.
inline constexpr char16_t kStepNotAvailable[] =
    u"%s is not available in this version of the Mail Merge Engine.";

// ---- Word ----
inline constexpr char16_t kWordOpeningDataSource[] = u"Word is opening datasource...";
inline constexpr char16_t kMergingDocument[] = u"Merging document %d of %d...";
inline constexpr char16_t kMergingCombinedDocument[] = u"Merging combined document %d of %d...";
inline constexpr char16_t kOverriddenConnectionDebug[] = u"Overridden data source Connection: ";
inline constexpr char16_t kOverriddenConnectionLog[] =
    u"The data source Connection was overridden: ";
inline constexpr char16_t kOverriddenSQLDebug[] = u"Overridden data soruce SQL statement: ";
inline constexpr char16_t kOverriddenSQLLog[] = u"The data source SQL statement was overridden: ";
inline constexpr char16_t kUndefinedFamily[] = u"Undefined";

// ---- delivery to files ----
inline constexpr char16_t kDefaultDocumentToken[] = u"Document";
inline constexpr char16_t kDefaultContactToken[] = u"Contact";
inline constexpr char16_t kDirectoryNotCreated[] = u"The directory \"%s\" could not be created.";
inline constexpr char16_t kTransferError[] = u"There was an error %s \"%s\" to \"%s\". %s";
inline constexpr char16_t kTransferErrorLogged[] = u"There was an error %s \"%s\" to \"%s\".";
inline constexpr char16_t kToFileDirectory[] = u"%s document to file directory %d of %d...";
inline constexpr char16_t kCombinedToFileDirectory[] =
    u"%s combined document to file directory %d of %d...";
inline constexpr char16_t kCopyingToAttachmentPath[] =
    u"Copying document to attachment path %d of %d...";
inline constexpr char16_t kFileNotTransferred[] = u"The file \"%s\" could not be transferred.";
inline constexpr char16_t kFileNotTransferredReason[] =
    u"The file \"%s\" could not be transferred. %s";
inline constexpr char16_t kUnknownTransferError[] =
    u"There was an unknown error transferring \"%s\".";
inline constexpr char16_t kAttachmentsLoggingError[] =
    u"There was an error logging attachments on the Web server. %s";

// ---- progress reports ----
inline constexpr char16_t kProgressMessage1[] =
    u"Please do not use Microsoft Word during Mail Merge.";
inline constexpr char16_t kProgressMessage2[] = u"Current operation: ";
inline constexpr char16_t kProgressMessage3[] = u"Current progress:";
inline constexpr char16_t kCanceling1[] = u"Mail Merge is canceling.";
inline constexpr char16_t kCanceling2[] = u"This process may take a while.";
inline constexpr char16_t kCanceling3[] = u"Please wait...";

// ---- data access ----
inline constexpr char16_t kInsertingRecords[] = u"Inserting %s records...";
inline constexpr char16_t kGettingData[] = u"Getting data...";
inline constexpr char16_t kUpdatingRecords[] = u"Updating records...";
inline constexpr char16_t kRequestingKeys[] = u"Requesting primary keys...";
inline constexpr char16_t kInsertDataProcedure[] = u"InsertData: ";
inline constexpr char16_t kUpdateDataProcedure[] = u"UpdateData: ";

// ---- recipient selection ----
inline constexpr char16_t kEmailNoun[] = u"e-mail address";
inline constexpr char16_t kEmailNounPlural[] = u"e-mail addresses";
inline constexpr char16_t kFaxNoun[] = u"fax number";
inline constexpr char16_t kFaxNounPlural[] = u"fax numbers";
inline constexpr char16_t kMissingAddresses[] =
    u"Approximately %s%% of the %s are missing. Do you wish to continue?";
inline constexpr char16_t kContactWord[] = u"Contact";
inline constexpr char16_t kContactWordPlural[] = u"Contacts";
inline constexpr char16_t kLeadWord[] = u"Lead";
inline constexpr char16_t kLeadWordPlural[] = u"Leads";
// The texts of a status entry's DoNotContactKind, by its value.
inline constexpr const char16_t* kDoNotContactKinds[] = {
    u"N/A", u"Do Not Solicit", u"Do Not E-mail", u"Do Not Mail", u"Do Not Fax"};
inline constexpr char16_t kIssuesGroupName[] = u"MM Issues %s";
inline constexpr char16_t kIssuesGroupCreated[] =
    u"%d error(s) occurred during the merge. The group \"%s\" has been created for the failed "
    u"merge(s). To see the group you may need to refresh your database.";
inline constexpr char16_t kIssuesGroupViewQuestion[] =
    u"%d error(s) occurred during the merge. The group \"%s\" has been created for the failed "
    u"merge(s). Would you like to view the group?";
inline constexpr char16_t kViewGroupFailed[] =
    u"There was an error trying to display the Group %s.";
inline constexpr char16_t kViewGroupFailedWith[] =
    u"There was an error trying to display the Group %s. %s";

}  // namespace qdx::engine::msg
