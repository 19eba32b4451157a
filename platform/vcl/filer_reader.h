// TReader: reads a binary component stream (the format is drawn in
// filer_format.h) into components, checking every length and tag against the
// bytes it has; a property that fails can be skipped through an error handler.
// The source is bytes in memory or BinaryData, which may be a large file: of that
// the reader holds only a small window and the values it hands over.
// One reader per source and thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/binary_data.h"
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

  explicit TReader(std::span<const std::uint8_t> data) : m_view(data), m_size(data.size()) {}
  // data must outlive the reader.
  explicit TReader(const BinaryData& data) : m_source(&data), m_size(data.size()) {}
  explicit TReader(BinaryData&& data) = delete;  // would be gone before the reader

  void setOnError(ErrorHandler handler) { m_onError = std::move(handler); }
  // Values the reader hands over in memory (texts, idents, readBinary's bytes) longer than
  // bytes are refused with EReadError (a property error: the reader's error handler may skip
  // the value and go on); 0 = no limit (the default).
  void setMaxHeldValue(std::uint64_t bytes) { m_maxHeld = bytes; }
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
  // A vaBinary value as a part of the source: no copy when the source is a BinaryData
  // (slice of it); a copy into memory when the source is a span. Not limited by setMaxHeldValue.
  BinaryData readBinaryData();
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
  void skip(std::size_t size);
  const std::uint8_t* view(std::size_t size);
  template <class Value>
  Value readHeld(std::size_t count);
  template <class T>
  T readLittle();
  std::uint32_t readLength(std::size_t unit);
  void enter();

  // Bytes of the source from m_viewStart on: the whole span, or a window of m_source.
  std::span<const std::uint8_t> m_view;
  std::size_t m_viewStart = 0;
  const BinaryData* m_source = nullptr;  // null when the span is the source
  std::size_t m_size = 0;                // of the whole source
  std::vector<std::uint8_t> m_window;
  std::uint64_t m_maxHeld = 0;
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
// From data, which may be a large file; maxHeldValue as TReader::setMaxHeldValue.
void ReadComponentFromData(const BinaryData& data, TComponent& root,
                           TReader::ErrorHandler onError = {}, std::uint64_t maxHeldValue = 0);

}  // namespace qdx::vcl
