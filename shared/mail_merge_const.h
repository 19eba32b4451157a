// The fixed vocabulary of merge fields and e-mail options: the parameters each
// kind of merge field carries, the choice tables of the field editors, picture
// types, Word table formats, the default columns of the opportunity-product table,
// the custom document properties of e-mail settings, the host scripts' global
// names and the SQL parameter names of address SQL. Captions are English; the
// translator gives other languages at run time, names never change. Constant
// data, any thread.
#pragma once

#include <span>
#include <string>

#include "platform/base/atomic_file.h"
#include "platform/base/types.h"

namespace qdx::ado {
class Field;
}

namespace qdx {

// The kind of a merge field, from its name.
enum TMergeFieldType {
  ftRegular = 0,
  ftSpecialOppProductTable = 1,
  ftSpecialSQL = 2,
  ftSpecialCustom = 3,
  ftOutlookSignature = 4,
  ftSpecialEmailOptions = 5,
};

// How a merged value is formatted.
enum TFormatType {
  ftNone = 0,
  ftFixed = 1,
  ftInteger = 2,
  ftDateTime = 3,
  ftPercent = 4,
  ftCurrency = 5,
  ftUser = 6,
  ftPhone = 7,
  ftOwner = 8,
  ftBoolean = 9,
  ftTimeZone = 10,
};

enum TColumnAlignment { caDefault = 0, caLeftJustify = 1, caRightJustify = 2, caCenter = 3 };

// A parameter of a merge field: its XML name, its number, whether its value is
// wrapped, and the Word table-format apply flag an Apply parameter stands for.
struct TParameterRecord {
  const char16_t* Name;
  int Code;
  bool Wrap;
  int ApplyFlag;
};

// The parameter table of a kind of field; empty for custom and signature fields.
std::span<const TParameterRecord> MergeFieldParameters(TMergeFieldType type);

struct TEmailImportanceRecord {
  const char16_t* Caption;
  int Value;
};
struct TEmailSensitivityRecord {
  const char16_t* Caption;
  int Value;
};
struct TEmailReplyToRecord {
  const char16_t* Caption;
  int Value;
};
struct TEmailAddressTypeRecord {
  const char16_t* Name;
  int Value;
};
struct TFormatRecord {
  const char16_t* Caption;
  TFormatType Value;
};
struct TAlignmentRecord {
  const char16_t* Caption;
  TColumnAlignment Value;
};
struct TAutoFitRecord {
  const char16_t* Caption;
  int Value;  // Word's auto-fit behaviour
};
struct TSpecialFormatRecord {
  int Value;
  const char16_t* Caption;
  const char16_t* Switch;  // the Word field switch, empty for none
};
struct THyperLinkRecord {
  int Value;
  const char16_t* Caption;
  const char16_t* Target;  // the target frame, empty for none
};
struct TImageRecord {
  const char16_t* Caption;
  int Value;
  const char16_t* Extension;
};
struct TTableFormatRecord {
  const char16_t* Caption;
  int Value;  // Word's table format
};
struct TColumnRecord {
  TColumnAlignment Alignment;
  const char16_t* Caption;
  TFormatType FormatType;
  const char16_t* FormatString;
  double Width;  // inches
};
// Office custom document property types.
inline constexpr int msoPropertyTypeNumber = 1;
inline constexpr int msoPropertyTypeBoolean = 2;
inline constexpr int msoPropertyTypeString = 4;
struct TEmailPropRecord {
  const char16_t* Name;
  int Reserved;  // 0 in every row
  int Index;
  int PropType;
};
// When the host's script receives a global.
enum TMailMergeScriptEvent {
  seAfterOpenWordDocument = 0,
  seAfterStartWordApplication = 1,
  seCustomFieldName = 2,
};
struct TMailMergeScriptGlobal {
  const char16_t* Name;
  TMailMergeScriptEvent Event;
};
struct TSqlParameterRecord {
  const char16_t* Name;
  int Value;
};
struct TBooleanTextRecord {
  const char16_t* False;
  const char16_t* True;
};

extern const TEmailImportanceRecord kEmailImportances[3];
extern const TEmailSensitivityRecord kEmailSensitivities[4];
extern const TEmailReplyToRecord kEmailReplyTos[3];
extern const TEmailAddressTypeRecord kEmailAddressTypes[4];
extern const TFormatRecord kFormats[11];
extern const TAlignmentRecord kAlignments[4];
extern const TAutoFitRecord kAutoFits[2];
extern const TSpecialFormatRecord kSpecialFormats[5];
extern const THyperLinkRecord kHyperLinkTargets[5];
extern const TImageRecord kImageTypes[19];
extern const TTableFormatRecord kTableFormats[44];
extern const TColumnRecord kOppProductColumns[7];
extern const TColumnRecord kOppProductColumnsMultiCurrency[8];
extern const TEmailPropRecord kEmailProps[12];
extern const TMailMergeScriptGlobal kMailMergeScriptGlobals[19];
extern const TSqlParameterRecord kUserParameters[5];
extern const TSqlParameterRecord kAccountManagerParameters[5];
extern const TBooleanTextRecord kBooleanTexts[5];

// Writes the field's content to a new owner-only file (replacing one that exists):
// bytes as they are, text as UTF-8.
// A working copy that goes with its job and is made again from the database by the
// next (a template, an attachment, a picture) needs no flush: Durability::Unsynced.
void SaveBlobFieldToFile(const ado::Field& field, const WideString& fileName,
                         Durability durability = Durability::Synced);

}  // namespace qdx
