// TSummaryInfo and TDocumentSummaryInfo: the standard summary
// ("\005SummaryInformation") and document-summary ("\005DocumentSummaryInformation")
// property sets of a merge document or of a Word document opened in its place.
// One apartment thread.
#pragma once

#include <cstdint>

#include "document/standard_property_info.h"

namespace qdx::doc {

inline constexpr GUID FMTID_SummaryInformation =
    qdx::makeGuid("{F29F85E0-4FF9-1068-AB91-08002B27B3D9}");
inline constexpr GUID FMTID_DocSummaryInformation =
    qdx::makeGuid("{D5CDD502-2E9C-101B-9397-08002B2CF9AE}");

class ESummaryInformationError : public qdx::Exception {
 public:
  using Exception::Exception;
};
class EDocumentSummaryInformationError : public qdx::Exception {
 public:
  using Exception::Exception;
};

// Indexes of the summary set (the type library's SIProperty).
enum TSummaryProperty : int {
  siApplicationName,
  siAuthor,
  siCharacterCount,
  siCodePage,
  siComments,
  siCreatedDateTime,
  siDocumentSecurity,
  siEditTime,
  siKeywords,
  siLastSavedBy,
  siLastPrintedDateTime,
  siLastSavedDateTime,
  siPageCount,
  siRevisionNumber,
  siSubject,
  siTemplate,
  siTitle,
  siWordCount
};

// TSecurityLevel as a set: bit i is element i.
enum TSecurityLevel : BYTE {
  slPasswordProtected = 1 << 0,
  slReadOnlyRecommended = 1 << 1,
  slReadOnlyEnforced = 1 << 2,
  slAnnotationsLocked = 1 << 3,
  slUnknown = 1 << 4,
};
using TSecurityLevels = BYTE;

// The number stored for PID 19 and the set of levels, both ways.
TSecurityLevels SecurityLevelsFromValue(std::int32_t value);
std::int32_t ValueFromSecurityLevels(TSecurityLevels levels);

class TSummaryInfo : public TStandardPropertyInfo {
 public:
  TSummaryInfo();

  void Clear() override;
  void AssignPropertyValue(DWORD type, DWORD pid, std::span<const BYTE> value) override;

  TSecurityLevels DocumentSecurity() const { return m_documentSecurity; }
  void SetDocumentSecurity(TSecurityLevels levels);
  std::int32_t Security() const { return ValueAt(siDocumentSecurity).number; }
  void SetSecurity(std::int32_t value);
  // Minutes of editing, from the stored editing duration.
  std::int32_t EditTime() const { return ValueAt(siEditTime).number; }
  void SetEditTime(std::int32_t minutes);
  double CreatedDateTime() const { return ValueAt(siCreatedDateTime).date; }
  double LastSavedDateTime() const { return ValueAt(siLastSavedDateTime).date; }

 protected:
  void PrepareSave() override;
  void WriteProperties(TPropertySet& set) override;
  [[noreturn]] void RaiseTypeError(DWORD type, const TStandardPropertyDef& def) const override;

 private:
  TSecurityLevels m_documentSecurity = 0;
  // The editing time as FILETIME ticks (a duration, not a point in time), kept
  // exactly as read so that an unchanged value is written back bit for bit.
  std::uint64_t m_editTicks = 0;
};

// Indexes of the document-summary set (the type library's DSIProperty).
enum TDocumentSummaryProperty : int {
  dsiByteCount,
  dsiCategory,
  dsiCharactersWithSpaces,
  dsiCodePage,
  dsiCompanyName,
  dsiHiddenSlideCount,
  dsiHyperlinksChanged,
  dsiLineCount,
  dsiLinksUpToDate,
  dsiManagerName,
  dsiMultimediaClipCount,
  dsiNoteCount,
  dsiParagraphCount,
  dsiPresentationFormat,
  dsiScale,
  dsiSlideCount
};

class TDocumentSummaryInfo : public TStandardPropertyInfo {
 public:
  TDocumentSummaryInfo();
  void Clear() override;

 protected:
  void WriteProperties(TPropertySet& set) override;
  [[noreturn]] void RaiseTypeError(DWORD type, const TStandardPropertyDef& def) const override;
};

}  // namespace qdx::doc
