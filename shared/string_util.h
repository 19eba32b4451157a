// Small string routines on ANSI text (the platform's code page): text tests for the
// engine's value formatting (also on wide text, which merge values are), substring replacement, and
// a codec for texts of
// '|'-separated fields in which '/' escapes the character after it ("/|" is a
// literal '|', "//" a literal '/'). Pure functions, any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

using TStringList = std::vector<std::string>;

// Not empty and beginning with one of + 1 T Y t y.
bool IsTrueString(std::string_view text);
bool IsTrueString(WideStringView text);
// The whole text is a floating-point number (the user's decimal separator).
bool IsFloatString(std::string_view text);
// The whole text is a currency amount.
bool IsCurrencyString(std::string_view text);
// The text is a 32-bit signed integer: leading blanks, optional sign, decimal
// digits or hexadecimal digits after '$', 'x' or '0x'; nothing after.
bool IsIntegerString(std::string_view text);
enum class CaseMatch { Sensitive, Insensitive };
enum class ReplaceCount { First, All };
// Replaces the first occurrence of oldText, or every one; insensitive, ASCII letters
// match either case. Inserted text is never searched.
std::string ReplaceSubString(std::string_view text, std::string_view oldText,
                             std::string_view newText, CaseMatch match, ReplaceCount count);
std::string RemoveChar(std::string_view text, char c);
// Without the run of c at the end.
std::string TrimTrailingChar(std::string_view text, char c);
// Only 0-9, A-Z and a-z, in order.
std::string AlphaNumericOnly(std::string_view text);
WideString AlphaNumericOnly(WideStringView text);
// prefix against the first Length(prefix) characters of text, ignoring case in the
// user's locale: below 0, 0 (text begins with prefix) or above 0.
int CompareLeftText(std::string_view prefix, std::string_view text);
int CompareLeftText(WideStringView prefix, WideStringView text);
// At least one character is a letter.
bool ContainsLetter(std::string_view text);
bool ContainsLetter(WideStringView text);
// The field at the 0-based index with its escapes removed; empty when missing.
std::string GetDelimitedField(std::string_view text, int index);
// The text with the field at the index replaced by the escaped value; missing
// fields are added. The result may end with a delimiter.
std::string SetDelimitedField(std::string_view text, int index, std::string_view value);
void FreeAndNilStringList(std::unique_ptr<TStringList>& list);

}  // namespace qdx
