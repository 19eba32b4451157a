#include "document/summary_info.h"

#include <chrono>
#include <cmath>

#include "platform/base/code_page.h"
#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"

namespace qdx::doc {

namespace {

constexpr TStandardPropertyDef kSummary[] = {
    {siApplicationName, 18, "PIDSI_APPNAME", "ApplicationName", VT_LPSTR},
    {siAuthor, 4, "PIDSI_AUTHOR", "Author", VT_LPSTR},
    {siCharacterCount, 16, "PIDSI_CHARCOUNT", "CharacterCount", VT_I4},
    {siCodePage, 1, "PID_CODEPAGE", "CodePage", VT_I2},
    {siComments, 6, "PIDSI_COMMENTS", "Comments", VT_LPSTR},
    {siCreatedDateTime, 12, "PIDSI_CREATE_DTM", "CreatedDateTime", VT_FILETIME},
    {siDocumentSecurity, 19, "PIDSI_DOC_SECURITY", "Security", VT_I4},
    {siEditTime, 10, "PIDSI_EDITTIME", "EditTime", VT_FILETIME},
    {siKeywords, 5, "PIDSI_KEYWORDS", "Keywords", VT_LPSTR},
    {siLastSavedBy, 8, "PIDSI_LASTAUTHOR", "LastSavedBy", VT_LPSTR},
    {siLastPrintedDateTime, 11, "PIDSI_LASTPRINTED", "LastPrintedDateTime", VT_FILETIME},
    {siLastSavedDateTime, 13, "PIDSI_LASTSAVE_DTM", "LastSavedDateTime", VT_FILETIME},
    {siPageCount, 14, "PIDSI_PAGECOUNT", "PageCount", VT_I4},
    {siRevisionNumber, 9, "PIDSI_REVNUMBER", "RevisionNumber", VT_LPSTR},
    {siSubject, 3, "PIDSI_SUBJECT", "Subject", VT_LPSTR},
    {siTemplate, 7, "PIDSI_TEMPLATE", "Template", VT_LPSTR},
    {siTitle, 2, "PIDSI_TITLE", "Title", VT_LPSTR},
    {siWordCount, 15, "PIDSI_WORDCOUNT", "WordCount", VT_I4},
};

constexpr TStandardPropertyDef kDocumentSummary[] = {
    {dsiByteCount, 4, "PIDDSI_BYTECOUNT", "ByteCount", VT_I4},
    {dsiCategory, 2, "PIDDSI_CATEGORY", "Category", VT_LPSTR},
    {dsiCharactersWithSpaces, 17, "PIDDSI_CHARCOUNT", "CharactersWithSpaces", VT_I4},
    {dsiCodePage, 1, "PID_CODEPAGE", "CodePage", VT_I2},
    {dsiCompanyName, 15, "PIDDSI_COMPANY", "CompanyName", VT_LPSTR},
    {dsiHiddenSlideCount, 9, "PIDDSI_HIDDENCOUNT", "HiddenSlideCount", VT_I4},
    {dsiHyperlinksChanged, 22, "PIDDSI_HYPERLINKSCHANGED", "HyperlinksChanged", VT_BOOL},
    {dsiLineCount, 5, "PIDDSI_LINECOUNT", "LineCount", VT_I4},
    {dsiLinksUpToDate, 16, "PIDDSI_LINKSDIRTY", "LinksUpToDate", VT_BOOL},
    {dsiManagerName, 14, "PIDDSI_MANAGER", "ManagerName", VT_LPSTR},
    {dsiMultimediaClipCount, 10, "PIDDSI_MMCLIPCOUNT", "MultimediaClipCount", VT_I4},
    {dsiNoteCount, 8, "PIDDSI_NOTECOUNT", "NoteCount", VT_I4},
    {dsiParagraphCount, 6, "PIDDSI_PARCOUNT", "ParagraphCount", VT_I4},
    {dsiPresentationFormat, 3, "PIDDSI_PRESFORMAT", "PresentationFormat", VT_LPSTR},
    {dsiScale, 11, "PIDDSI_SCALE", "Scale", VT_BOOL},
    {dsiSlideCount, 7, "PIDDSI_SLIDECOUNT", "SlideCount", VT_I4},
};

constexpr char kTypeErrorFormat[] = "The data type %s is incorrect for the property ID %s.";

constexpr std::uint64_t kTicksPerMinute = 600000000;
constexpr std::uint64_t kTicksPerDay = 1440 * kTicksPerMinute;

}  // namespace

TSecurityLevels SecurityLevelsFromValue(std::int32_t value) {
  return value >= 0 && value <= 15 ? static_cast<TSecurityLevels>(value)
                                   : TSecurityLevels{slUnknown};
}

std::int32_t ValueFromSecurityLevels(TSecurityLevels levels) {
  return levels <= 15 ? levels : 0;
}

// ---- TSummaryInfo

TSummaryInfo::TSummaryInfo() : TStandardPropertyInfo(kSummary, FMTID_SummaryInformation, 32) {
  Clear();
}

void TSummaryInfo::Clear() {
  TStandardPropertyInfo::Clear();
  m_documentSecurity = 0;
  m_editTicks = 0;
  MarkAssigned(siCodePage);
  MarkAssigned(siCreatedDateTime);
}

void TSummaryInfo::SetDocumentSecurity(TSecurityLevels levels) {
  m_documentSecurity = levels;
  ValueAt(siDocumentSecurity).number = ValueFromSecurityLevels(levels);
  MarkAssigned(siDocumentSecurity);
}

void TSummaryInfo::SetSecurity(std::int32_t value) {
  ValueAt(siDocumentSecurity).number = value;
  m_documentSecurity = SecurityLevelsFromValue(value);
  MarkAssigned(siDocumentSecurity);
}

void TSummaryInfo::SetEditTime(std::int32_t minutes) {
  // The duration written for the editing time follows the minutes set, so a
  // value set through the property reaches the stream.
  ValueAt(siEditTime).number = minutes;
  m_editTicks = minutes > 0 ? static_cast<std::uint64_t>(minutes) * kTicksPerMinute : 0;
  MarkAssigned(siEditTime);
}

void TSummaryInfo::AssignPropertyValue(DWORD type, DWORD pid, std::span<const BYTE> value) {
  if (pid == 10 && type == VT_FILETIME) {
    m_editTicks = static_cast<std::uint64_t>(ValueAsI8(value));
    // The minutes past the last whole day, as the editing time has always been shown.
    ValueAt(siEditTime).number = static_cast<std::int32_t>(
        std::llround(static_cast<double>(m_editTicks % kTicksPerDay) / kTicksPerMinute));
    MarkRead(siEditTime);
    return;
  }
  TStandardPropertyInfo::AssignPropertyValue(type, pid, value);
  if (pid == 19) m_documentSecurity = SecurityLevelsFromValue(ValueAt(siDocumentSecurity).number);
}

void TSummaryInfo::PrepareSave() {
  if (ShouldWrite(siApplicationName) && ValueAt(siApplicationName).text.empty())
    ValueAt(siApplicationName).text = qdx::wideFromPath(qdx::hostProgramPath().filename());
}

void TSummaryInfo::WriteProperties(TPropertySet& set) {
  WriteIfDue(set, siCodePage);
  WriteIfDue(set, siApplicationName);
  for (int index : {siComments, siAuthor, siKeywords, siLastSavedBy, siRevisionNumber, siSubject,
                    siTemplate, siTitle})
    WriteIfDue(set, index);
  for (int index : {siCharacterCount, siPageCount, siDocumentSecurity, siWordCount})
    WriteIfDue(set, index);

  // Creation and last-saved dates are stamped on every save.
  Value& created = ValueAt(siCreatedDateTime);
  if (created.date != 0) {
    ValueAt(siLastSavedDateTime).date = qdx::nowAsDate();
    WriteValue(set, siLastSavedDateTime);
  } else {
    created.date = qdx::nowAsDate();
  }
  WriteValue(set, siCreatedDateTime);

  if (ShouldWrite(siEditTime) && m_editTicks != 0)
    set.AddFileTime(
        FILETIME{static_cast<DWORD>(m_editTicks), static_cast<DWORD>(m_editTicks >> 32)}, 10);
  if (ShouldWrite(siLastPrintedDateTime) && ValueAt(siLastPrintedDateTime).date != 0)
    WriteValue(set, siLastPrintedDateTime);
}

void TSummaryInfo::RaiseTypeError(DWORD type, const TStandardPropertyDef& def) const {
  throw ESummaryInformationError(kTypeErrorFormat, {VarTypeName(type), std::string(def.idName)});
}

// ---- TDocumentSummaryInfo

TDocumentSummaryInfo::TDocumentSummaryInfo()
    : TStandardPropertyInfo(kDocumentSummary, FMTID_DocSummaryInformation, 16) {
  Clear();
}

void TDocumentSummaryInfo::Clear() {
  TStandardPropertyInfo::Clear();
  MarkAssigned(dsiCodePage);
}

void TDocumentSummaryInfo::WriteProperties(TPropertySet& set) {
  for (int index : {dsiCodePage, dsiCategory, dsiCompanyName, dsiManagerName, dsiPresentationFormat,
                    dsiByteCount, dsiCharactersWithSpaces, dsiHiddenSlideCount, dsiLineCount,
                    dsiMultimediaClipCount, dsiNoteCount, dsiParagraphCount, dsiSlideCount,
                    dsiHyperlinksChanged, dsiLinksUpToDate, dsiScale})
    WriteIfDue(set, index);
}

void TDocumentSummaryInfo::RaiseTypeError(DWORD type, const TStandardPropertyDef& def) const {
  throw EDocumentSummaryInformationError(kTypeErrorFormat,
                                         {VarTypeName(type), std::string(def.idName)});
}

}  // namespace qdx::doc
