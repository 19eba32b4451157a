#include "platform/vcl/filer_reader.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/stream.h"
#include "platform/vcl/extended.h"

namespace qdx::vcl {
namespace {

// Components, nested objects, collections and lists inside one another; far above
// what any form or transfer holds, far below what the stack bears.
constexpr int kMaxDepth = 200;

// What the reader holds of a BinaryData source besides the values it hands over.
constexpr std::size_t kWindow = 64 * 1024;

[[noreturn]] void invalidValue() {
  throw EReadError(msg::kInvalidPropertyValue);
}

// Errors that leave the reader out of step with the stream: no property-level
// handler may swallow them.
class EStreamCorrupt : public EReadError {
 public:
  using EReadError::EReadError;
};

// The source file could not be read: the fault of neither the stream nor a property,
// so no property-level handler may swallow it either.
class SourceReadError : public std::system_error {
 public:
  explicit SourceReadError(const std::system_error& e) : std::system_error(e) {}
};

void readSource(const BinaryData& source, std::size_t pos, std::span<std::uint8_t> out) {
  try {
    source.read(pos, out);
  } catch (const std::system_error& e) {
    throw SourceReadError(e);
  }
}

struct DepthGuard {
  explicit DepthGuard(int& depth) : m_depth(depth) {
    if (++m_depth > kMaxDepth) {
      --m_depth;
      throw EStreamCorrupt(msg::kNestingTooDeep);
    }
  }
  ~DepthGuard() { --m_depth; }
  int& m_depth;
};

}  // namespace

// The size bytes at the position, which the source has; a BinaryData source's window
// is refilled from the position when they lie outside it, so size is at most kWindow.
const std::uint8_t* TReader::view(std::size_t size) {
  if (m_pos < m_viewStart || m_pos - m_viewStart + size > m_view.size()) {
    m_window.resize(std::min(kWindow, m_size - m_pos));
    readSource(*m_source, m_pos, m_window);
    m_view = m_window;
    m_viewStart = m_pos;
  }
  return m_view.data() + (m_pos - m_viewStart);
}

// Small fixed-size pieces (numbers, tags, short strings); values are read by readHeld.
const std::uint8_t* TReader::take(std::size_t size) {
  if (size > m_size - m_pos) throw EStreamCorrupt(msg::kReadError);
  const std::uint8_t* p = view(size);
  m_pos += size;
  return p;
}

// Steps over bytes without reading them.
void TReader::skip(std::size_t size) {
  if (size > m_size - m_pos) throw EStreamCorrupt(msg::kReadError);
  m_pos += size;
}

// A value of count little-endian units handed over in memory: checked against the
// source and the held-value limit before it is allocated; a large one is read straight
// into its place, past the window.
template <class Value>
Value TReader::readHeld(std::size_t count) {
  using Unit = typename Value::value_type;
  if (count > (m_size - m_pos) / sizeof(Unit)) throw EStreamCorrupt(msg::kReadError);
  const std::size_t size = count * sizeof(Unit);
  if (m_maxHeld != 0 && size > m_maxHeld) throw EReadError(msg::kValueTooLong);
  Value out(count, Unit{});
  const std::span<std::uint8_t> place(reinterpret_cast<std::uint8_t*>(out.data()), size);
  if (m_source && size > kWindow) {
    readSource(*m_source, m_pos, place);
  } else if (size != 0) {
    std::memcpy(place.data(), view(size), size);
  }
  m_pos += size;
  if constexpr (sizeof(Unit) == 2 && std::endian::native == std::endian::big) {
    for (Unit& unit : out) unit = static_cast<Unit>((unit >> 8) | (unit << 8));
  }
  return out;
}

template <class T>
T TReader::readLittle() {
  const std::uint8_t* p = take(sizeof(T));
  std::make_unsigned_t<T> bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) bits = static_cast<decltype(bits)>((bits << 8) | p[i]);
  return static_cast<T>(bits);
}

// A stored 32-bit length of size-byte units; negative or beyond the input is
// refused before anything is allocated.
std::uint32_t TReader::readLength(std::size_t unit) {
  const std::int32_t length = readLittle<std::int32_t>();
  if (length < 0) throw EStreamCorrupt(msg::kReadError);
  if (static_cast<std::size_t>(length) > (m_size - m_pos) / unit)
    throw EStreamCorrupt(msg::kReadError);
  return static_cast<std::uint32_t>(length);
}

TValueType TReader::nextValue() {
  if (m_pos >= m_size) throw EStreamCorrupt(msg::kReadError);
  return static_cast<TValueType>(*view(1));
}

TValueType TReader::readValue() {
  return static_cast<TValueType>(*take(1));
}

void TReader::checkValue(TValueType expected) {
  if (readValue() != expected) {
    --m_pos;
    invalidValue();
  }
}

bool TReader::endOfList() {
  return nextValue() == TValueType::vaNull;
}

void TReader::readSignature() {
  const std::uint8_t* p = take(sizeof kFilerSignature);
  if (std::memcmp(p, kFilerSignature, sizeof kFilerSignature) != 0)
    throw EStreamCorrupt(msg::kInvalidImage);
}

std::string TReader::readStr() {
  const std::uint8_t length = *take(1);
  const std::uint8_t* p = take(length);
  return std::string(reinterpret_cast<const char*>(p), length);
}

std::int32_t TReader::readInteger() {
  switch (readValue()) {
    case TValueType::vaInt8:
      return readLittle<std::int8_t>();
    case TValueType::vaInt16:
      return readLittle<std::int16_t>();
    case TValueType::vaInt32:
      return readLittle<std::int32_t>();
    default:
      --m_pos;
      invalidValue();
  }
}

std::int64_t TReader::readInt64() {
  if (nextValue() == TValueType::vaInt64) {
    readValue();
    return readLittle<std::int64_t>();
  }
  return readInteger();
}

bool TReader::readBoolean() {
  const TValueType t = readValue();
  if (t == TValueType::vaTrue) return true;
  if (t == TValueType::vaFalse) return false;
  --m_pos;
  invalidValue();
}

std::string TReader::readUtf8String() {
  switch (readValue()) {
    case TValueType::vaString: {
      const std::uint8_t length = *take(1);
      return utf16ToUtf8(ansiToWide(readHeld<std::string>(length)));
    }
    case TValueType::vaLString:
      return utf16ToUtf8(ansiToWide(readHeld<std::string>(readLength(1))));
    case TValueType::vaUTF8String:
      return readHeld<std::string>(readLength(1));
    case TValueType::vaWString:
      --m_pos;
      return utf16ToUtf8(readWideString());
    default:
      --m_pos;
      invalidValue();
  }
}

std::u16string TReader::readWideString() {
  const TValueType t = nextValue();
  if (t == TValueType::vaWString) {
    readValue();
    return readHeld<std::u16string>(readLength(2));
  }
  if (t == TValueType::vaUTF8String) return utf8ToUtf16(readUtf8String());
  if (t == TValueType::vaString || t == TValueType::vaLString) return ansiToWide(readString());
  invalidValue();
}

std::string TReader::readString() {
  switch (nextValue()) {
    case TValueType::vaString: {
      readValue();
      const std::uint8_t length = *take(1);
      return readHeld<std::string>(length);
    }
    case TValueType::vaLString:
      readValue();
      return readHeld<std::string>(readLength(1));
    case TValueType::vaWString:
      return wideToAnsi(readWideString());
    case TValueType::vaUTF8String:
      return wideToAnsi(utf8ToUtf16(readUtf8String()));
    default:
      invalidValue();
  }
}

std::string TReader::readIdent() {
  switch (readValue()) {
    case TValueType::vaIdent: {
      const std::uint8_t length = *take(1);
      return readHeld<std::string>(length);
    }
    case TValueType::vaFalse:
      return "False";
    case TValueType::vaTrue:
      return "True";
    case TValueType::vaNil:
      return "nil";
    case TValueType::vaNull:
      return "Null";
    default:
      --m_pos;
      invalidValue();
  }
}

double TReader::readFloat() {
  switch (nextValue()) {
    case TValueType::vaExtended: {
      readValue();
      Extended80 bytes;
      std::memcpy(bytes.data(), take(bytes.size()), bytes.size());
      return extendedToDouble(bytes);
    }
    case TValueType::vaDouble:
    case TValueType::vaDate:
      readValue();
      return std::bit_cast<double>(readLittle<std::uint64_t>());
    case TValueType::vaSingle:
      readValue();
      return std::bit_cast<float>(readLittle<std::uint32_t>());
    case TValueType::vaCurrency:
      readValue();
      return static_cast<double>(readLittle<std::int64_t>()) / 10000.0;
    default:
      return static_cast<double>(readInt64());
  }
}

float TReader::readSingle() {
  return static_cast<float>(readFloat());
}

std::int64_t TReader::readCurrency() {
  if (nextValue() == TValueType::vaCurrency) {
    readValue();
    return readLittle<std::int64_t>();
  }
  const double value = readFloat() * 10000.0;
  // Out of the currency range (or NaN) cannot be stored.
  if (!(value > -9.2233720368547758e18 && value < 9.2233720368547758e18)) invalidValue();
  return static_cast<std::int64_t>(std::llround(value));
}

double TReader::readDate() {
  return readFloat();
}

std::vector<std::uint8_t> TReader::readBinary() {
  checkValue(TValueType::vaBinary);
  return readHeld<std::vector<std::uint8_t>>(readLength(1));
}

BinaryData TReader::readBinaryData() {
  checkValue(TValueType::vaBinary);
  const std::uint32_t length = readLength(1);
  BinaryData out = m_source ? m_source->slice(m_pos, length)
                            : BinaryData(std::vector<std::uint8_t>(
                                  m_view.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                  m_view.begin() + static_cast<std::ptrdiff_t>(m_pos + length)));
  m_pos += length;
  return out;
}

void TReader::skipValue() {
  DepthGuard guard(m_depth);
  switch (readValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      return;
    case TValueType::vaList:
      while (!endOfList()) skipValue();
      readValue();
      return;
    case TValueType::vaInt8:
      skip(1);
      return;
    case TValueType::vaInt16:
      skip(2);
      return;
    case TValueType::vaInt32:
    case TValueType::vaSingle:
      skip(4);
      return;
    case TValueType::vaInt64:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaDouble:
      skip(8);
      return;
    case TValueType::vaExtended:
      skip(10);
      return;
    case TValueType::vaString:
    case TValueType::vaIdent:
      skip(*take(1));
      return;
    case TValueType::vaLString:
    case TValueType::vaBinary:
    case TValueType::vaUTF8String:
      skip(readLength(1));
      return;
    case TValueType::vaWString:
      skip(std::size_t{readLength(2)} * 2);
      return;
    case TValueType::vaSet:
      while (!readStr().empty()) {
      }
      return;
    case TValueType::vaCollection:
      while (!endOfList()) {
        const TValueType t = nextValue();
        if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32)
          readInteger();
        if (readValue() != TValueType::vaList) throw EStreamCorrupt(msg::kInvalidImage);
        while (!endOfList()) {
          readStr();
          skipValue();
        }
        readValue();
      }
      readValue();
      return;
  }
  throw EStreamCorrupt(msg::kInvalidImage);  // a tag the format does not have
}

void TReader::readCollection(TCollection& collection) {
  DepthGuard guard(m_depth);
  // The platform keeps the old items when the stored collection is empty, so an
  // object reused for a second stream would show the first one's items; a read
  // collection always holds exactly what the stream holds.
  collection.clear();
  while (!endOfList()) {
    const TValueType t = nextValue();
    if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32)
      readInteger();
    TCollectionItem& item = collection.add();
    if (readValue() != TValueType::vaList) throw EStreamCorrupt(msg::kInvalidImage);
    while (!endOfList()) readProperty(item);
    readValue();
  }
  readValue();
}

void TReader::readPrefix() {
  const auto next = static_cast<std::uint8_t>(nextValue());
  if ((next & 0xF0) != 0xF0) return;
  readValue();
  if (next & 0x02) readInteger();  // child position: children are read in stream order
}

void TReader::readRootComponent(TComponent& root) {
  readSignature();
  readPrefix();
  readStr();  // the stored class name is not compared with the root's
  const std::string name = readStr();
  try {
    root.setName(name);
  } catch (const EComponentError& e) {
    throw EStreamCorrupt(e.message());
  }
  readData(root);
}

std::unique_ptr<TComponent> TReader::readRootComponent() {
  const std::size_t start = m_pos;
  readSignature();
  readPrefix();
  const TClassInfo& cls = FindClass(readStr());
  if (!cls.inheritsFrom(TComponent::staticClass()) || !cls.canCreate()) {
    throw EClassNotFound(msg::kClassNotFound, {cls.className()});
  }
  std::unique_ptr<TPersistent> created = cls.create();
  std::unique_ptr<TComponent> root(static_cast<TComponent*>(created.release()));
  m_pos = start;
  readRootComponent(*root);
  return root;
}

void TReader::readData(TComponent& component) {
  DepthGuard guard(m_depth);
  while (!endOfList()) readProperty(component);
  readValue();
  while (!endOfList()) readChildComponent(component);
  readValue();
}

void TReader::readChildComponent(TComponent& parent) {
  readPrefix();
  const std::string className = readStr();
  const std::string name = readStr();
  // A child is made by the classes of the module whose component reads it.
  const TClassInfo& cls = FindClass(className, &parent.classType());
  if (!cls.inheritsFrom(TComponent::staticClass()) || !cls.canCreate()) {
    throw EClassNotFound(msg::kClassNotFound, {className});
  }
  std::unique_ptr<TPersistent> created = cls.create();
  std::unique_ptr<TComponent> child(static_cast<TComponent*>(created.release()));
  try {
    child->setName(name);
  } catch (const EComponentError& e) {
    throw EStreamCorrupt(e.message());
  }
  readData(*child);
  parent.readChild(std::move(child));
}

bool TReader::handleError(const std::string& message) {
  bool handled = false;
  if (m_onError) m_onError(*this, message, handled);
  return handled;
}

void TReader::readProperty(TPersistent& root) {
  const std::string path = readStr();
  const std::size_t valueStart = m_pos;
  try {
    TPersistent* instance = &root;
    std::size_t begin = 0;
    for (std::size_t dot; (dot = path.find('.', begin)) != std::string::npos; begin = dot + 1) {
      const std::string step = path.substr(begin, dot - begin);
      const TPropInfo* prop = instance->classType().findProperty(step);
      TPersistent* next =
          prop && prop->kind == PropKind::Object ? prop->getObject(*instance) : nullptr;
      if (!next) throw EReadError(msg::kUnknownProperty, {step});
      instance = next;
    }
    const std::string name = path.substr(begin);
    if (const TPropInfo* prop = instance->classType().findProperty(name)) {
      readPropValue(*instance, *prop);
    } else {
      m_definedName = name;
      m_definedFound = false;
      instance->defineProperties(*this);
      m_definedName.clear();
      if (!m_definedFound) throw EReadError(msg::kUnknownProperty, {name});
    }
  } catch (const EStreamCorrupt&) {
    throw;
  } catch (const SourceReadError&) {
    throw;
  } catch (const std::exception& e) {
    const auto* component = dynamic_cast<const TComponent*>(&root);
    const std::string owner =
        component && !component->name().empty() ? component->name() : root.className();
    const auto* platformError = dynamic_cast<const qdx::Exception*>(&e);
    const std::string message =
        Format(msg::kPropertyException,
               {owner, ".", path, platformError ? platformError->message() : e.what()});
    // Step over the whole value, however much of it was read, before going on.
    m_pos = valueStart;
    skipValue();
    if (!handleError(message)) throw EReadError(message);
  }
}

void TReader::readPropValue(TPersistent& instance, const TPropInfo& prop) {
  switch (prop.kind) {
    case PropKind::Integer:
      prop.setOrd(instance, readInteger());
      return;
    case PropKind::Int64:
      prop.setOrd(instance, readInt64());
      return;
    case PropKind::Boolean: {
      const std::string ident = readIdent();
      static const TEnumInfo kBoolean{"Boolean", {"False", "True"}};
      const auto value = kBoolean.valueOf(ident);
      if (!value) invalidValue();
      prop.setOrd(instance, *value);
      return;
    }
    case PropKind::Enumeration: {
      const auto value = prop.enumType->valueOf(readIdent());
      if (!value) invalidValue();
      prop.setOrd(instance, *value);
      return;
    }
    case PropKind::Set: {
      checkValue(TValueType::vaSet);
      std::uint64_t bits = 0;
      for (std::string ident = readStr(); !ident.empty(); ident = readStr()) {
        const auto value = prop.enumType->valueOf(ident);
        if (!value || *value >= 64) invalidValue();
        bits |= std::uint64_t{1} << *value;
      }
      prop.setOrd(instance, static_cast<std::int64_t>(bits));
      return;
    }
    case PropKind::Currency:
      prop.setOrd(instance, readCurrency());
      return;
    case PropKind::Float:
    case PropKind::DateTime:
      prop.setFloat(instance, readFloat());
      return;
    case PropKind::Single:
      prop.setFloat(instance, readSingle());
      return;
    case PropKind::String:
      prop.setString(instance, readString());
      return;
    case PropKind::Utf8String:
      prop.setString(instance, readUtf8String());
      return;
    case PropKind::WideString:
      prop.setWide(instance, readWideString());
      return;
    case PropKind::Object: {
      TPersistent* object = prop.getObject(instance);
      auto* collection = dynamic_cast<TCollection*>(object);
      // Owned objects cannot be set to nil, and references to other components
      // (identifiers) are not part of this model.
      if (!collection || nextValue() != TValueType::vaCollection) invalidValue();
      readValue();
      readCollection(*collection);
      return;
    }
  }
}

void TReader::defineProperty(std::string_view name, const ReadProc& read, const WriteProc&, bool) {
  if (m_definedFound || !read || m_definedName.size() != name.size()) return;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) !=
        std::tolower(static_cast<unsigned char>(m_definedName[i]))) {
      return;
    }
  }
  m_definedFound = true;
  read(*this);
}

void TReader::defineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                                   const BinaryWriteProc&, bool) {
  if (!read) return;
  defineProperty(
      name, [&](TReader& reader) { read(reader.readBinary()); }, {}, false);
}

void ReadComponentFromBytes(std::span<const std::uint8_t> data, TComponent& root,
                            TReader::ErrorHandler onError) {
  TReader reader(data);
  reader.setOnError(std::move(onError));
  reader.readRootComponent(root);
}

void ReadComponentFromData(const BinaryData& data, TComponent& root, TReader::ErrorHandler onError,
                           std::uint64_t maxHeldValue) {
  TReader reader(data);
  reader.setOnError(std::move(onError));
  reader.setMaxHeldValue(maxHeldValue);
  reader.readRootComponent(root);
}

void ReadComponentFromStream(IStream& stream, TComponent& root, TReader::ErrorHandler onError) {
  // The rest of the stream, read in blocks: its size bounds every length inside.
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[4096];
  for (;;) {
    ULONG got = 0;
    if (FAILED(stream.Read(block, sizeof block, &got))) throw EReadError(msg::kReadError);
    bytes.insert(bytes.end(), block, block + got);
    if (got < sizeof block) break;
  }
  TReader reader(bytes);
  reader.setOnError(std::move(onError));
  try {
    reader.readRootComponent(root);
  } catch (...) {
    stream.Seek(-static_cast<LONGLONG>(bytes.size()), STREAM_SEEK_CUR, nullptr);
    throw;
  }
  // Leave the stream just after the component, as the platform's reader does.
  stream.Seek(static_cast<LONGLONG>(reader.position()) - static_cast<LONGLONG>(bytes.size()),
              STREAM_SEEK_CUR, nullptr);
}

}  // namespace qdx::vcl
