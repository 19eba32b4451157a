// fuzz-libs: qdxdocument
// The property-set reader on untrusted bytes: a malformed stream is refused with
// EPropertySetError or a False result; what is read writes back and reads again.
#include <cstdint>
#include <vector>

#include "document/property_set_stream.h"
#include "platform/com/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qdx::doc;
  const auto input = qdx::createMemoryStream(std::vector<BYTE>(data, data + size));
  TPropertySet set(GUID_NULL, GUID_NULL);
  try {
    if (!set.ReadFromStream(input.get())) return 0;
  } catch (const EPropertySetError&) {
    return 0;
  }
  set.ForEach(0, [](DWORD type, DWORD, DWORD, std::span<const BYTE> value) {
    (void)ValueAsI2(value);
    (void)ValueAsI4(value);
    (void)ValueAsString(value);
    (void)ValueIsTrue(value);
    (void)ValueAsDateTime(value, 1);
    (void)VarTypeName(type);
  });

  // What was read writes back and reads again to the same items.
  const auto output = qdx::createMemoryStream();
  set.WriteToStream(output.get());
  TPropertySet again(GUID_NULL, GUID_NULL);
  try {
    if (!again.ReadFromStream(output.get())) __builtin_trap();
  } catch (const EPropertySetError&) {
    __builtin_trap();
  }
  if (again.Count() != set.Count()) __builtin_trap();
  return 0;
}
