// TReader: reads a binary component stream (the format is drawn in
// filer_format.h) into components, checking every length and tag against the
// bytes it has; a property that fails can be skipped through an error handler.
// One reader per buffer and thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/filer_format.h"

struct IStream;

namespace qdx::vcl {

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

// Reads a whole stream into root; bytes after the root are ignored.
void ReadComponentFromBytes(std::span<const std::uint8_t> data, TComponent& root,
                            TReader::ErrorHandler onError = {});
// From the stream's position; leaves the stream just after the root component.
void ReadComponentFromStream(IStream& stream, TComponent& root, TReader::ErrorHandler onError = {});

}  // namespace qdx::vcl
