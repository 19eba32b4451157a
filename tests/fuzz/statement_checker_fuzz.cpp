// fuzz-libs: qdxwebservice
// Feeds arbitrary text to the checks a server runs on the SQL a client sends: the
// single-SELECT check of GetRecords (as UTF-16, the way it arrives) and the parser of
// the one delete form. A delete that parses names a table the system writes and a
// column that is an identifier.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/webserver/get_records.h"
#include "shared/record_transfers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string wide(size / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  (void)qdx::webserver::IsSingleSelect(wide);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::u16string widened(text.begin(), text.end());
  (void)qdx::webserver::IsSingleSelect(widened);
  if (auto statement = qdx::ParseDeleteStatement(text)) {
    if (!qdx::IsWrittenTable(statement->Table) || statement->Column.empty()) std::abort();
    for (char c : statement->Column)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') std::abort();
  }
  return 0;
}
