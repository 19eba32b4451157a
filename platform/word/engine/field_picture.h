// Word's picture switches on a field's value: the numeric picture (\# "#,##0.00")
// and the date-time picture (\@ "d MMMM yyyy"), with the separators and the
// month and day names of the current locale. A value the picture cannot read
// (not a number, not an ISO date) is returned as it is. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qdx::word {

// A number written in the data's own form ("1234.5", "-1E+20"), the whole text.
std::optional<double> parseFieldNumber(std::u16string_view text);

std::u16string applyNumberPicture(std::u16string_view picture, std::u16string_view value);
std::u16string applyDatePicture(std::u16string_view picture, std::u16string_view value);

}  // namespace qdx::word
