// TWriter and TReader: the binary component stream, the component library's
// binary form format, which the CRM web server reads and writes. One writer or
// reader per stream and thread.
//
// Byte layout (integers little-endian, "short string" = length byte + bytes):
//   stream     = "TPF0" component
//   component  = [prefix] class:short-string name:short-string
//                property* 0x00          (0x00 = Null, the list terminator)
//                component* 0x00         (children)
//   prefix     = byte 0xF0|flags (1 inherited, 2 child position, 4 inline),
//                followed by an integer value when flag 2 is set
//   property   = name:short-string value  (a nested object's as "Obj.Prop")
//   value      = tag byte, then by tag:
//      0 Null          end of a list                      (none)
//      1 List          value* 0x00
//      2 Int8  3 Int16  4 Int32  19 Int64  signed, 1/2/4/8 bytes
//      5 Extended      x87 80-bit float, 10 bytes
//      6 String        length byte + bytes (8-bit text)
//      7 Ident         length byte + identifier
//      8 False  9 True  13 Nil                             (none)
//      10 Binary       int32 length + bytes
//      11 Set          short-string* then an empty short string
//      12 LString      int32 length + bytes (8-bit text)
//      14 Collection   item* 0x00, item = [Int8|Int16|Int32 order] 0x01 property* 0x00
//      15 Single 4 bytes; 16 Currency int64 of 1/10000; 17 Date 8-byte double;
//      21 Double 8 bytes
//      18 WString      int32 count of UTF-16 units + UTF-16LE
//      20 UTF8String   int32 length + UTF-8 bytes
//
// What the writer chooses per property kind: integers the smallest of Int8, Int16,
// Int32, Int64 that holds them; Boolean False/True; enumerations Ident; 8-bit
// strings String up to 255 bytes else LString; wide strings WString; UTF-8 strings
// UTF8String; doubles Extended; Single, Currency and dates their own tags. The
// reader takes any string tag for any string kind and any numeric tag for a float.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/classes.h"

struct IStream;

namespace qdx::vcl {

enum class TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

inline constexpr std::uint8_t kFilerSignature[4] = {'T', 'P', 'F', '0'};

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

class TReader final : public TFiler {
 public:
  // Called for a failing property with the message "Error reading ...: ...";
  // setting handled skips the property's value and reading goes on.
  using ErrorHandler =
      std::function<void(TReader& reader, const std::string& message, bool& handled)>;

  explicit TReader(std::span<const std::uint8_t> data) : m_data(data) {}

  void setOnError(ErrorHandler handler) { m_onError = std::move(handler); }
  // Bytes consumed so far.
  std::size_t position() const { return m_pos; }

  void readSignature();
  // Reads the stream's root into root (the stored class name is not compared).
  void readRootComponent(TComponent& root);
  // Creates the root from its registered class name.
  std::unique_ptr<TComponent> readRootComponent();

  TValueType nextValue();
  TValueType readValue();
  void checkValue(TValueType expected);
  bool endOfList();
  void readListBegin() { checkValue(TValueType::vaList); }
  void readListEnd() { checkValue(TValueType::vaNull); }
  std::int32_t readInteger();
  std::int64_t readInt64();
  bool readBoolean();
  std::string readString();         // 8-bit ANSI text from any string value
  std::u16string readWideString();  // from any string value
  std::string readUtf8String();     // from any string value
  std::string readIdent();          // Ident, or False/True/nil/Null as text
  double readFloat();               // from any numeric value
  float readSingle();
  std::int64_t readCurrency();
  double readDate();
  std::vector<std::uint8_t> readBinary();
  std::string readStr();
  // Replaces the collection's items by the stored ones.
  void readCollection(TCollection& collection);
  // Reads past one value of any kind.
  void skipValue();

  void defineProperty(std::string_view name, const ReadProc& read, const WriteProc& write,
                      bool hasData) override;
  void defineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                            const BinaryWriteProc& write, bool hasData) override;

 private:
  void readPrefix();
  void readData(TComponent& component);
  void readChildComponent(TComponent& parent);
  void readProperty(TPersistent& instance);
  void readPropValue(TPersistent& instance, const TPropInfo& prop);
  bool handleError(const std::string& message);
  const std::uint8_t* take(std::size_t size);
  template <class T>
  T readLittle();
  std::uint32_t readLength(std::size_t unit);
  void enter();

  std::span<const std::uint8_t> m_data;
  std::size_t m_pos = 0;
  int m_depth = 0;
  ErrorHandler m_onError;
  std::string m_definedName;  // the property name defineProperty looks for
  bool m_definedFound = false;
};

// The component written as a stream root, as a whole byte buffer.
std::vector<std::uint8_t> WriteComponentToBytes(const TComponent& root);
// Reads a whole stream into root; bytes after the root are ignored.
void ReadComponentFromBytes(std::span<const std::uint8_t> data, TComponent& root,
                            TReader::ErrorHandler onError = {});
// At the stream's position; EWriteError when the stream refuses the bytes.
void WriteComponentToStream(IStream& stream, const TComponent& root);
// From the stream's position; leaves the stream just after the root component.
void ReadComponentFromStream(IStream& stream, TComponent& root, TReader::ErrorHandler onError = {});

}  // namespace qdx::vcl
