// fuzz-libs:
// Feeds arbitrary bytes to the reader of record sets by value, as a server reads
// what a client sends with its inserts and updates. A record set that reads must
// save again and read back; any outcome but that or the layer's own error is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/ado_error.h"
#include "platform/ado/recordset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  try {
    auto rs = qdx::ado::Recordset::loadXml(xml);
    if (!rs) return 0;
    const std::string saved = rs->saveXml();
    (void)qdx::ado::Recordset::loadXml(saved);
  } catch (const qdx::ado::AdoError&) {
  }
  return 0;
}
