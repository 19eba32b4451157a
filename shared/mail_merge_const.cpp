#include "shared/mail_merge_const.h"

#include <algorithm>
#include <array>

#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/safearray.h"

namespace qdx {

namespace {

// Word's table-format apply flags.
constexpr int kApplyBorders = 1;
constexpr int kApplyShading = 2;
constexpr int kApplyFont = 4;
constexpr int kApplyColor = 8;
constexpr int kApplyAutoFit = 16;
constexpr int kApplyHeadingRows = 32;
constexpr int kApplyLastRow = 64;
constexpr int kApplyFirstColumn = 128;
constexpr int kApplyLastColumn = 256;

// The lists share parameters: each parameter's record is written once, in a group,
// and a list is its groups joined in order.
template <std::size_t... N>
constexpr auto joined(const std::array<TParameterRecord, N>&... groups) {
  std::array<TParameterRecord, (N + ...)> all{};
  std::size_t at = 0;
  ((std::copy(groups.begin(), groups.end(), all.begin() + at), at += N), ...);
  return all;
}

constexpr std::array<TParameterRecord, 5> kRegularParameters = {{
    {u"TextBefore", 19, true, 0},
    {u"TextAfter", 20, true, 0},
    {u"SpecialFormat", 21, false, 0},
    {u"PreserveFormatting", 22, false, 0},
    {u"FieldParams", 23, true, 0},
}};

constexpr std::array<TParameterRecord, 12> kTableFormatParameters = {{
    {u"TableFormat", 3, false, 0},
    {u"ApplyBorders", 4, false, kApplyBorders},
    {u"ApplyColor", 5, false, kApplyColor},
    {u"ApplyFirstColumn", 6, false, kApplyFirstColumn},
    {u"ApplyFont", 7, false, kApplyFont},
    {u"ApplyHeadingRows", 8, false, kApplyHeadingRows},
    {u"ApplyLastColumn", 9, false, kApplyLastColumn},
    {u"ApplyLastRow", 10, false, kApplyLastRow},
    {u"ApplyShading", 11, false, kApplyShading},
    {u"AutoFit", 12, false, kApplyAutoFit},
    {u"AutoFitBehavior", 13, false, 0},
    {u"DefaultTableBehavior", 14, false, 0},
}};

constexpr std::array<TParameterRecord, 1> kColumnsParameter = {{{u"Columns", 17, false, 0}}};

constexpr auto kSQLParameters = joined(
    std::array<TParameterRecord, 2>{{{u"SQL", 1, true, 0}, {u"FormatAs", 2, false, 0}}},
    kTableFormatParameters,
    std::array<TParameterRecord, 2>{{{u"ImageSource", 15, false, 0}, {u"ImageType", 16, false, 0}}},
    kColumnsParameter, kRegularParameters,
    std::array<TParameterRecord, 3>{{{u"HyperLinkAddress", 33, true, 0},
                                     {u"HyperLinkTarget", 34, false, 0},
                                     {u"HyperLinkScreenTip", 35, true, 0}}});

constexpr auto kOppProductTableParameters =
    joined(kTableFormatParameters, std::array<TParameterRecord, 1>{{{u"SumText", 36, true, 0}}},
           kColumnsParameter, std::array<TParameterRecord, 1>{{{u"Columns_MC", 18, false, 0}}});

constexpr TParameterRecord kEmailOptionsParameters[] = {
    {u"EmailReplyToName", 24, true, 0},    {u"EmailReplyToType", 25, false, 0},
    {u"EmailReplyToAddress", 26, true, 0}, {u"EmailImportance", 27, false, 0},
    {u"EmailSensitivity", 28, false, 0},   {u"EmailAddressType", 29, false, 0},
    {u"EmailAddressSQL", 30, true, 0},     {u"EmailDeliveryReceipt", 31, false, 0},
    {u"EmailReadReceipt", 32, false, 0},
};

}  // namespace

std::span<const TParameterRecord> MergeFieldParameters(TMergeFieldType type) {
  switch (type) {
    case ftRegular:
      return kRegularParameters;
    case ftSpecialSQL:
      return kSQLParameters;
    case ftSpecialOppProductTable:
      return kOppProductTableParameters;
    case ftSpecialEmailOptions:
      return kEmailOptionsParameters;
    case ftSpecialCustom:
    case ftOutlookSignature:
      break;
  }
  return {};
}

const TEmailImportanceRecord kEmailImportances[3] = {{u"Low", 0}, {u"Normal", 1}, {u"High", 2}};

const TEmailSensitivityRecord kEmailSensitivities[4] = {
    {u"Normal", 0}, {u"Personal", 1}, {u"Private", 2}, {u"Confidential", 3}};

const TEmailReplyToRecord kEmailReplyTos[3] = {
    {u"<<Current User>>", 0}, {u"<<Account Manager>>", 1}, {u"", 2}};

const TEmailAddressTypeRecord kEmailAddressTypes[4] = {{u"ContactEmail", 0},
                                                       {u"ContactSecondaryEmail", 1},
                                                       {u"ContactEmail3", 2},
                                                       {u"ContactCustomEmail", 3}};

const TFormatRecord kFormats[11] = {
    {u"(none)", ftNone},       {u"Fixed", ftFixed},       {u"Integer", ftInteger},
    {u"DateTime", ftDateTime}, {u"Percent", ftPercent},   {u"Currency", ftCurrency},
    {u"User", ftUser},         {u"Phone", ftPhone},       {u"Owner", ftOwner},
    {u"Boolean", ftBoolean},   {u"Time Zone", ftTimeZone}};

const TAlignmentRecord kAlignments[4] = {{u"(default)", caDefault},
                                         {u"Left", caLeftJustify},
                                         {u"Right", caRightJustify},
                                         {u"Center", caCenter}};

const TAutoFitRecord kAutoFits[2] = {{u"Based on the content of the table cells", 1},
                                     {u"Based on the width of the document window", 2}};

const TSpecialFormatRecord kSpecialFormats[5] = {{0, u"(none)", u""},
                                                 {1, u"Uppercase", u"\\* Upper"},
                                                 {2, u"Lowercase", u"\\* Lower"},
                                                 {3, u"First Capital", u"\\* FirstCap"},
                                                 {4, u"Title Case", u"\\* Caps"}};

const THyperLinkRecord kHyperLinkTargets[5] = {{0, u"Page Default (none)", u""},
                                               {1, u"Same Frame", u"_self"},
                                               {2, u"Whole Page", u"_top"},
                                               {3, u"New Window", u"_blank"},
                                               {4, u"Parent Frame", u"_parent"}};

const TImageRecord kImageTypes[19] = {
    {u"Windows Enhanced Metafile (.emf)", 0, u".emf"},
    {u"Windows Metafile (.wmf)", 1, u".wmf"},
    {u"JPEG File Interchange Format (.jpg)", 2, u".jpg"},
    {u"Portable Network Graphic (.png)", 3, u".png"},
    {u"Windows Bitmap (.bmp)", 4, u".bmp"},
    {u"Graphics Interchange Format (.gif)", 5, u".gif"},
    {u"Compressed Windows Enhanced Metafile (.emz)", 6, u".emz"},
    {u"Compressed Windows Metafile (.wmz)", 7, u".wmz"},
    {u"Compressed Macintosh PICT (.pcz)", 8, u".pcz"},
    {u"Kodak Photo CD (.pcd)", 9, u".pcd"},
    {u"PC Paintbrush (.pcx)", 10, u".pcx"},
    {u"CorelDraw (.cdr)", 11, u".cdr"},
    {u"Computer Graphics Metafile (.cgm)", 12, u".cgm"},
    {u"Encapsulated PostScript (.eps)", 13, u".eps"},
    {u"FPX Format (.fpx)", 14, u".fpx"},
    {u"Picture It! Format (.mix)", 15, u".mix"},
    {u"Macintosh PICT (.pct)", 16, u".pct"},
    {u"Tag Image File Format (.tif)", 17, u".tif"},
    {u"WordPerfect Graphic (.wpg)", 18, u".wpg"},
};

// Values of Word's table-format enumeration; the product's own format is 43.
const TTableFormatRecord kTableFormats[44] = {
    {u"(Quendrel)", 43},         {u"Table 3D effects 1", 32}, {u"Table 3D effects 2", 33},
    {u"Table 3D effects 3", 34}, {u"Table Classic 1", 4},     {u"Table Classic 2", 5},
    {u"Table Classic 3", 6},     {u"Table Classic 4", 7},     {u"Table Colorful 1", 8},
    {u"Table Colorful 2", 9},    {u"Table Colorful 3", 10},   {u"Table Columns 1", 11},
    {u"Table Columns 2", 12},    {u"Table Columns 3", 13},    {u"Table Columns 4", 14},
    {u"Table Columns 5", 15},    {u"Table Contemporary", 35}, {u"Table Elegant", 36},
    {u"Table Grid 1", 16},       {u"Table Grid 2", 17},       {u"Table Grid 3", 18},
    {u"Table Grid 4", 19},       {u"Table Grid 5", 20},       {u"Table Grid 6", 21},
    {u"Table Grid 7", 22},       {u"Table Grid 8", 23},       {u"Table List 1", 24},
    {u"Table List 2", 25},       {u"Table List 3", 26},       {u"Table List 4", 27},
    {u"Table List 5", 28},       {u"Table List 6", 29},       {u"Table List 7", 30},
    {u"Table List 8", 31},       {u"Table Normal", 0},        {u"Table Professional", 37},
    {u"Table Simple 1", 1},      {u"Table Simple 2", 2},      {u"Table Simple 3", 3},
    {u"Table Subtle 1", 38},     {u"Table Subtle 2", 39},     {u"Table Web 1", 40},
    {u"Table Web 2", 41},        {u"Table Web 3", 42},
};

const TColumnRecord kOppProductColumns[7] = {
    {caCenter, u"", ftNone, u"", 0.33},
    {caLeftJustify, u"Product", ftNone, u"", 2.1},
    {caRightJustify, u"Base Price", ftCurrency, u"", 0.88},
    {caRightJustify, u"Disc%", ftPercent, u"", 0.63},
    {caRightJustify, u"Adj. Price", ftCurrency, u"", 0.88},
    {caRightJustify, u"Qty", ftInteger, u"", 0.56},
    {caRightJustify, u"Extended", ftCurrency, u"", 1.22},
};

const TColumnRecord kOppProductColumnsMultiCurrency[8] = {
    {caCenter, u"", ftNone, u"", 0.33},
    {caLeftJustify, u"Product", ftNone, u"", 1.06},
    {caRightJustify, u"Base Price (%s)", ftCurrency, u"", 0.88},
    {caRightJustify, u"Disc%", ftPercent, u"", 0.56},
    {caRightJustify, u"Adj. Price (%s)", ftCurrency, u"", 0.88},
    {caRightJustify, u"Converted Price (%s)*", ftCurrency, u"", 1.38},
    {caRightJustify, u"Qty", ftInteger, u"", 0.63},
    {caRightJustify, u"Extended (%s)", ftCurrency, u"", 1.0},
};

const TEmailPropRecord kEmailProps[12] = {
    {u"QDXEmailReplyToName", 0, 0, msoPropertyTypeString},
    {u"QDXEmailReplyToType", 0, 1, msoPropertyTypeNumber},
    {u"QDXEmailReplyToAddress", 0, 2, msoPropertyTypeString},
    {u"QDXEmailImportance", 0, 3, msoPropertyTypeNumber},
    {u"QDXEmailSensitivity", 0, 4, msoPropertyTypeNumber},
    {u"QDXEmailAddressType", 0, 5, msoPropertyTypeNumber},
    {u"QDXEmailAddressSQL1", 0, 6, msoPropertyTypeString},
    {u"QDXEmailAddressSQL2", 0, 7, msoPropertyTypeString},
    {u"QDXEmailAddressSQL3", 0, 8, msoPropertyTypeString},
    {u"QDXEmailAddressSQL4", 0, 9, msoPropertyTypeString},
    {u"QDXEmailDeliveryReceipt", 0, 10, msoPropertyTypeBoolean},
    {u"QDXEmailReadReceipt", 0, 11, msoPropertyTypeBoolean},
};

const TMailMergeScriptGlobal kMailMergeScriptGlobals[19] = {
    {u"MailMerge_OnAfterOpenWordDocument_DocType", seAfterOpenWordDocument},
    {u"MailMerge_OnAfterOpenWordDocument_WordDocument", seAfterOpenWordDocument},
    {u"MailMerge_OnAfterStartWordApplication_WordApplication", seAfterStartWordApplication},
    {u"MailMerge_OnCustomFieldName_FieldName", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_FieldName", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_Range", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_AccountID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_AddressID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_ContactID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_OpportunityID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_PluginID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_UserID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_Preview", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_Error", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_Success", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_MainTable", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_EntityID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_MailMergeID", seCustomFieldName},
    {u"MailMerge_OnCustomFieldName_TicketID", seCustomFieldName},
};

const TSqlParameterRecord kUserParameters[5] = {{u":QDXUserEmail", 0},
                                                {u":QDXUserName", 1},
                                                {u":QDXUserTitle", 2},
                                                {u":QDXUserPhone", 3},
                                                {u":QDXUserFax", 4}};

const TSqlParameterRecord kAccountManagerParameters[5] = {{u":QDXAccountManagerEmail", 0},
                                                          {u":QDXAccountManagerName", 1},
                                                          {u":QDXAccountManagerTitle", 2},
                                                          {u":QDXAccountManagerPhone", 3},
                                                          {u":QDXAccountManagerFax", 4}};

const TBooleanTextRecord kBooleanTexts[5] = {
    {u"False", u"True"}, {u"false", u"true"}, {u"No", u"Yes"}, {u"no", u"yes"}, {u"0", u"1"}};

void SaveBlobFieldToFile(const ado::Field& field, const WideString& fileName,
                         Durability durability) {
  const Variant value = field.Value();
  std::string bytes;
  if (value.vt == (VT_ARRAY | VT_UI1)) {
    SAFEARRAY* psa = nullptr;
    throwIfFailedCall(SafeArrayCopy(value.parray, &psa));
    const SafeArray copy = SafeArray::attach(psa);
    const std::vector<BYTE> data = copy.bytes();
    bytes.assign(data.begin(), data.end());
  } else if (value.vt != VT_NULL && value.vt != VT_EMPTY) {
    // A text column (a menu's or schema's XML) is written as UTF-8, the encoding its
    // readers take and LoadBlobFieldFromFile stores back: no character is lost.
    bytes = utf16ToUtf8(value.toString());
  }
  writeFileAtomically(pathFromWide(fileName), bytes, FileAccess::OwnerOnly, durability);
}

}  // namespace qdx
