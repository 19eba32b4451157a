// TWriter: writes components, their published properties and collections as a
// binary component stream (the format is drawn in filer_format.h). One writer
// per buffer and thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/binary_data.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/filer_format.h"

struct IStream;

namespace qdx::vcl {

class TWriter final : public TFiler {
 public:
  explicit TWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

  // "TPF0" then the component as a root with no ancestor.
  void writeRootComponent(const TComponent& root);
  void writeSignature();
  void writeComponent(const TComponent& component);
  // Published properties whose value differs from the default, then the defined ones.
  void writeProperties(const TPersistent& instance);
  void writeCollection(const TCollection& collection);

  void writeValue(TValueType type);
  void writeListBegin() { writeValue(TValueType::vaList); }
  void writeListEnd() { writeValue(TValueType::vaNull); }
  void writeInteger(std::int64_t value);
  void writeBoolean(bool value);
  void writeString(std::string_view ansi);
  void writeWideString(std::u16string_view text);
  void writeUtf8String(std::string_view utf8);
  // An identifier; "False", "True", "nil" and "Null" become their own tags.
  void writeIdent(std::string_view ident);
  void writeFloat(double value);  // Extended
  void writeDouble(double value);
  void writeSingle(float value);
  void writeCurrency(std::int64_t tenThousandths);
  void writeDate(double value);
  void writeBinary(std::span<const std::uint8_t> bytes);
  // The same value streamed from data's pieces.
  void writeBinary(const BinaryData& data);
  // A short string; EWriteError when longer than 255 bytes.
  void writeStr(std::string_view text);

  void defineProperty(std::string_view name, const ReadProc& read, const WriteProc& write,
                      bool hasData) override;
  void defineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                            const BinaryWriteProc& write, bool hasData) override;

 private:
  void writeProperty(const TPersistent& instance, const TPropInfo& prop);
  void writePropName(std::string_view name);
  void writeBytes(const void* data, std::size_t size);
  template <class T>
  void writeLittle(T value);

  std::vector<std::uint8_t>& m_out;
  std::string m_propPath;  // "Obj." while a nested object's properties are written
};

// The component written as a stream root, as a whole byte buffer.
std::vector<std::uint8_t> WriteComponentToBytes(const TComponent& root);
// At the stream's position; EWriteError when the stream refuses the bytes.
void WriteComponentToStream(IStream& stream, const TComponent& root);

}  // namespace qdx::vcl
