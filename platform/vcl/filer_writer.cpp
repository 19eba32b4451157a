#include "platform/vcl/filer_writer.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <limits>

#include "platform/com/stream.h"
#include "platform/vcl/extended.h"

namespace qdx::vcl {

template <class T>
void TWriter::writeLittle(T value) {
  using U = std::make_unsigned_t<T>;
  const auto bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    m_out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void TWriter::writeBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  m_out.insert(m_out.end(), p, p + size);
}

void TWriter::writeValue(TValueType type) {
  m_out.push_back(static_cast<std::uint8_t>(type));
}

void TWriter::writeSignature() {
  writeBytes(kFilerSignature, sizeof kFilerSignature);
}

void TWriter::writeRootComponent(const TComponent& root) {
  writeSignature();
  writeComponent(root);
}

void TWriter::writeComponent(const TComponent& component) {
  // A root or child without ancestor carries no filer flags, hence no prefix byte.
  writeStr(component.className());
  writeStr(component.name());
  writeProperties(component);
  writeListEnd();
  component.getChildren([this](const TComponent& child) { writeComponent(child); });
  writeListEnd();
}

void TWriter::writeProperties(const TPersistent& instance) {
  for (const TPropInfo& prop : instance.classType().properties()) {
    if (prop.stored && !prop.stored(instance)) continue;
    writeProperty(instance, prop);
  }
  // Declaring defined properties changes nothing: the object only names its
  // readers and writers, and this filer calls the writers.
  const_cast<TPersistent&>(instance).defineProperties(*this);
}

void TWriter::writeProperty(const TPersistent& instance, const TPropInfo& prop) {
  switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Int64:
    case PropKind::Boolean:
    case PropKind::Enumeration:
    case PropKind::Set:
    case PropKind::Currency: {
      const std::int64_t value = prop.getOrd(instance);
      if (prop.ordDefault && *prop.ordDefault == value) return;
      writePropName(prop.name);
      if (prop.kind == PropKind::Boolean) {
        writeBoolean(value != 0);
      } else if (prop.kind == PropKind::Enumeration) {
        const std::string* ident = prop.enumType->identOf(value);
        if (!ident) throw EWriteError(prop.name + ": " + msg::kInvalidPropertyValue);
        writeIdent(*ident);
      } else if (prop.kind == PropKind::Set) {
        writeValue(TValueType::vaSet);
        const auto bits = static_cast<std::uint64_t>(value);
        for (int i = 0; i < 64; ++i) {
          if (!(bits & (std::uint64_t{1} << i))) continue;
          const std::string* ident = prop.enumType->identOf(i);
          if (!ident) throw EWriteError(prop.name + ": " + msg::kInvalidPropertyValue);
          writeStr(*ident);
        }
        writeStr("");
      } else if (prop.kind == PropKind::Currency) {
        writeCurrency(value);
      } else {
        writeInteger(value);
      }
      return;
    }
    case PropKind::Float:
    case PropKind::Single:
    case PropKind::DateTime: {
      const double value = prop.getFloat(instance);
      if (value == prop.floatDefault) return;
      writePropName(prop.name);
      if (prop.kind == PropKind::Single) {
        writeSingle(static_cast<float>(value));
      } else if (prop.kind == PropKind::DateTime) {
        writeDate(value);
      } else {
        writeFloat(value);
      }
      return;
    }
    case PropKind::String:
    case PropKind::Utf8String: {
      const std::string value = prop.getString(instance);
      if (value.empty()) return;
      writePropName(prop.name);
      if (prop.kind == PropKind::String) {
        writeString(value);
      } else {
        writeUtf8String(value);
      }
      return;
    }
    case PropKind::WideString: {
      const std::u16string value = prop.getWide(instance);
      if (value.empty()) return;
      writePropName(prop.name);
      writeWideString(value);
      return;
    }
    case PropKind::Object: {
      const TPersistent* value = prop.getObject(const_cast<TPersistent&>(instance));
      if (!value) return;  // nil equals the default of a root without ancestor
      const std::string saved = m_propPath;
      m_propPath += prop.name + ".";
      try {
        writeProperties(*value);
      } catch (...) {
        m_propPath = saved;
        throw;
      }
      m_propPath = saved;
      if (const auto* collection = dynamic_cast<const TCollection*>(value)) {
        writePropName(prop.name);
        writeCollection(*collection);
      }
      return;
    }
  }
}

void TWriter::writeCollection(const TCollection& collection) {
  writeValue(TValueType::vaCollection);
  const std::string saved = m_propPath;
  m_propPath.clear();  // item properties are named from the item
  for (int i = 0; i < collection.count(); ++i) {
    writeListBegin();
    writeProperties(collection.items(i));
    writeListEnd();
  }
  m_propPath = saved;
  writeListEnd();
}

void TWriter::writePropName(std::string_view name) {
  writeStr(m_propPath + std::string(name));
}

void TWriter::writeInteger(std::int64_t value) {
  if (value >= std::numeric_limits<std::int8_t>::min() &&
      value <= std::numeric_limits<std::int8_t>::max()) {
    writeValue(TValueType::vaInt8);
    writeLittle(static_cast<std::int8_t>(value));
  } else if (value >= std::numeric_limits<std::int16_t>::min() &&
             value <= std::numeric_limits<std::int16_t>::max()) {
    writeValue(TValueType::vaInt16);
    writeLittle(static_cast<std::int16_t>(value));
  } else if (value >= std::numeric_limits<std::int32_t>::min() &&
             value <= std::numeric_limits<std::int32_t>::max()) {
    writeValue(TValueType::vaInt32);
    writeLittle(static_cast<std::int32_t>(value));
  } else {
    writeValue(TValueType::vaInt64);
    writeLittle(value);
  }
}

void TWriter::writeBoolean(bool value) {
  writeValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::writeString(std::string_view ansi) {
  if (ansi.size() <= 255) {
    writeValue(TValueType::vaString);
    m_out.push_back(static_cast<std::uint8_t>(ansi.size()));
  } else {
    if (ansi.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw EWriteError(msg::kWriteError);
    }
    writeValue(TValueType::vaLString);
    writeLittle(static_cast<std::int32_t>(ansi.size()));
  }
  writeBytes(ansi.data(), ansi.size());
}

void TWriter::writeWideString(std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
    throw EWriteError(msg::kWriteError);
  }
  writeValue(TValueType::vaWString);
  writeLittle(static_cast<std::int32_t>(text.size()));
  for (char16_t c : text) writeLittle(static_cast<std::uint16_t>(c));
}

void TWriter::writeUtf8String(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EWriteError(msg::kWriteError);
  }
  writeValue(TValueType::vaUTF8String);
  writeLittle(static_cast<std::int32_t>(utf8.size()));
  writeBytes(utf8.data(), utf8.size());
}

void TWriter::writeIdent(std::string_view ident) {
  auto is = [&](std::string_view word) {
    return ident.size() == word.size() &&
           std::equal(ident.begin(), ident.end(), word.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  if (is("false")) return writeValue(TValueType::vaFalse);
  if (is("true")) return writeValue(TValueType::vaTrue);
  if (is("null")) return writeValue(TValueType::vaNull);
  if (is("nil")) return writeValue(TValueType::vaNil);
  writeValue(TValueType::vaIdent);
  writeStr(ident);
}

void TWriter::writeFloat(double value) {
  writeValue(TValueType::vaExtended);
  const Extended80 bytes = doubleToExtended(value);
  writeBytes(bytes.data(), bytes.size());
}

void TWriter::writeDouble(double value) {
  writeValue(TValueType::vaDouble);
  writeLittle(std::bit_cast<std::uint64_t>(value));
}

void TWriter::writeSingle(float value) {
  writeValue(TValueType::vaSingle);
  writeLittle(std::bit_cast<std::uint32_t>(value));
}

void TWriter::writeCurrency(std::int64_t tenThousandths) {
  writeValue(TValueType::vaCurrency);
  writeLittle(tenThousandths);
}

void TWriter::writeDate(double value) {
  writeValue(TValueType::vaDate);
  writeLittle(std::bit_cast<std::uint64_t>(value));
}

void TWriter::writeBinary(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EWriteError(msg::kWriteError);
  }
  writeValue(TValueType::vaBinary);
  writeLittle(static_cast<std::int32_t>(bytes.size()));
  writeBytes(bytes.data(), bytes.size());
}

void TWriter::writeBinary(const BinaryData& data) {
  if (data.size() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EWriteError(msg::kWriteError);
  }
  writeValue(TValueType::vaBinary);
  writeLittle(static_cast<std::int32_t>(data.size()));
  data.forEachChunk(
      [this](std::span<const std::uint8_t> piece) { writeBytes(piece.data(), piece.size()); });
}

void TWriter::writeStr(std::string_view text) {
  // The platform cuts longer names to 255 bytes, which no reader could match;
  // refusing keeps the stream sound.
  if (text.size() > 255) throw EWriteError(msg::kWriteError);
  m_out.push_back(static_cast<std::uint8_t>(text.size()));
  writeBytes(text.data(), text.size());
}

void TWriter::defineProperty(std::string_view name, const ReadProc&, const WriteProc& write,
                             bool hasData) {
  if (!hasData || !write) return;
  writePropName(name);
  write(*this);
}

void TWriter::defineBinaryProperty(std::string_view name, const BinaryReadProc&,
                                   const BinaryWriteProc& write, bool hasData) {
  if (!hasData || !write) return;
  std::vector<std::uint8_t> bytes;
  write(bytes);
  writePropName(name);
  writeBinary(bytes);
}

std::vector<std::uint8_t> WriteComponentToBytes(const TComponent& root) {
  std::vector<std::uint8_t> out;
  TWriter writer(out);
  writer.writeRootComponent(root);
  return out;
}

void WriteComponentToStream(IStream& stream, const TComponent& root) {
  const std::vector<std::uint8_t> bytes = WriteComponentToBytes(root);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    ULONG written = 0;
    if (FAILED(stream.Write(bytes.data() + done, chunk, &written)) || written == 0) {
      throw EWriteError(msg::kWriteError);
    }
    done += written;
  }
}

}  // namespace qdx::vcl
