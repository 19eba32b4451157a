// The texts of the special merge fields that the engine shows or logs.
#pragma once

namespace qdx::engine::msg {

inline constexpr char16_t kProcessingSpecialFields[] = u"Processing special fields...";
inline constexpr char16_t kEnclosures[] = u"(enc)";
inline constexpr char16_t kEnclosureLine[] = u"(%d) %s";
inline constexpr char16_t k575UnknownErrorCustomField[] =
    u"There was an unknown error processing the \"%s\" QDXSPECIAL_CUSTOM field.";
inline constexpr char16_t k575ErrorCustomField[] =
    u"There was an error processing the \"%s\" QDXSPECIAL_CUSTOM field.";
inline constexpr char16_t kCustomFieldAdvice[] =
    u" This field must be processed by a customized script in the Quendrel client. Please report "
    u"this error to your Quendrel administrator";
inline constexpr char16_t kConversionRate[] = u"*Conversion rate is %s %s = %s %s";
inline constexpr char16_t kSQLNotSingleSelect[] =
    u"Only a single SELECT statement can be run by a SQL merge field.";
inline constexpr char16_t kImageOutsideFolders[] =
    u"The image \"%s\" is not inside the job's folder or the library folder.";

}  // namespace qdx::engine::msg
