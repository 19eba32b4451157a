// The component model that component streams carry: persistent objects with
// published properties described by TPropInfo, collections of items, components
// with a name and children, string lists, and the registry of classes streamable
// by name. Objects belong to one thread; the class registry may be used from any
// thread (it locks itself).
//
// A class publishes its properties through a TClassInfo built once, in declaration
// order; the writer stores a property only when its value differs from its default
// (ordinal kinds without a default are always stored, as are collections).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/exception.h"

namespace qdx::vcl {

class TPersistent;
class TReader;
class TWriter;

// The component library's messages, defined once.
namespace msg {
inline constexpr const char* kReadError = "Stream read error";
inline constexpr const char* kWriteError = "Stream write error";
inline constexpr const char* kInvalidImage = "Invalid stream format";
inline constexpr const char* kInvalidPropertyValue = "Invalid property value";
inline constexpr const char* kInvalidPropertyPath = "Invalid property path";
inline constexpr const char* kUnknownProperty = "Property %s does not exist";
inline constexpr const char* kPropertyException = "Error reading %s%s%s: %s";
inline constexpr const char* kClassNotFound = "Class %s not found";
inline constexpr const char* kDuplicateClass = "A class named %s already exists";
inline constexpr const char* kAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* kListIndexError = "List index out of bounds (%d)";
inline constexpr const char* kInvalidName = "'%s' is not a valid component name";
inline constexpr const char* kNestingTooDeep = "Component stream nested too deeply";
inline constexpr const char* kValueTooLong = "Stored value too long";
}  // namespace msg

// Exceptions, in the component library's hierarchy, over the platform's base
// exception (ANSI message; what() in UTF-8). EConvertError is the platform's.
class EStreamError : public qdx::Exception {
 public:
  using qdx::Exception::Exception;
};
class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EListError : public qdx::Exception {
 public:
  using qdx::Exception::Exception;
};
class EComponentError : public qdx::Exception {
 public:
  using qdx::Exception::Exception;
};
using qdx::EConvertError;

// Identifiers of an enumeration, by ordinal from 0. Used for enumeration and set
// properties; compared ignoring case when read.
struct TEnumInfo {
  std::string name;
  std::vector<std::string> identifiers;

  const std::string* identOf(std::int64_t value) const;
  std::optional<std::int64_t> valueOf(std::string_view ident) const;
};

enum class PropKind {
  Integer,      // 32-bit: Int8, Int16 or Int32, the smallest that holds it
  Int64,        // as Integer while it fits 32 bits, else Int64
  Boolean,      // False / True
  Enumeration,  // Ident: the value's identifier
  Set,          // Set: identifiers of the members, bit i = ordinal i
  String,       // 8-bit ANSI text: String up to 255 bytes, else LString
  WideString,   // UTF-16 text: WString
  Utf8String,   // UTF-8 text: UTF8String
  Float,        // double: Extended (x87, 10 bytes)
  Single,       // float: Single
  Currency,     // 64-bit count of 1/10000: Currency
  DateTime,     // day number from 30 December 1899: Date
  Object,       // owned persistent: nested properties as "Prop.Sub", a collection as Collection
};

// One published property. Ordinal kinds (Integer to Set, Currency) go through
// getOrd/setOrd, float kinds through getFloat/setFloat, String and Utf8String
// through getString/setString, WideString through getWide/setWide, Object
// through getObject.
struct TPropInfo {
  std::string name;
  PropKind kind = PropKind::Integer;
  const TEnumInfo* enumType = nullptr;     // Enumeration, Set
  std::optional<std::int64_t> ordDefault;  // none: always stored
  double floatDefault = 0;
  std::function<bool(const TPersistent&)> stored;  // empty: stored by the default rule

  std::function<std::int64_t(const TPersistent&)> getOrd;
  std::function<void(TPersistent&, std::int64_t)> setOrd;
  std::function<double(const TPersistent&)> getFloat;
  std::function<void(TPersistent&, double)> setFloat;
  std::function<std::string(const TPersistent&)> getString;
  std::function<void(TPersistent&, std::string)> setString;
  std::function<std::u16string(const TPersistent&)> getWide;
  std::function<void(TPersistent&, std::u16string)> setWide;
  std::function<TPersistent*(TPersistent&)> getObject;
};

// The metaclass: name, ancestor, factory and published properties.
class TClassInfo {
 public:
  using Factory = std::unique_ptr<TPersistent> (*)();

  TClassInfo(std::string name, const TClassInfo* parent, Factory factory,
             std::vector<TPropInfo> properties = {});
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& className() const { return m_name; }
  const TClassInfo* parent() const { return m_parent; }
  bool inheritsFrom(const TClassInfo& other) const;
  // A new instance; EConvertError for an abstract class.
  std::unique_ptr<TPersistent> create() const;
  bool canCreate() const { return m_factory != nullptr; }

  // Ancestors' properties first, each in declaration order; a redeclared
  // property keeps its ancestor's place.
  const std::vector<TPropInfo>& properties() const { return m_properties; }
  const TPropInfo* findProperty(std::string_view name) const;  // ignoring case

 private:
  std::string m_name;
  const TClassInfo* m_parent;
  Factory m_factory;
  std::vector<TPropInfo> m_properties;
};

template <class T>
std::unique_ptr<TPersistent> createInstance() {
  return std::make_unique<T>();
}

// Declares the metaclass members of a persistent class; define staticClass() in
// the class's source file.
#define QDX_VCL_CLASS(T)                                     \
 public:                                                     \
  static const ::qdx::vcl::TClassInfo& staticClass();        \
  const ::qdx::vcl::TClassInfo& classType() const override { \
    return staticClass();                                    \
  }

// Defined properties: values a class streams itself after its published ones
// (a string list's lines, a record set's bytes).
class TFiler {
 public:
  using ReadProc = std::function<void(TReader&)>;
  using WriteProc = std::function<void(TWriter&)>;
  using BinaryReadProc = std::function<void(std::span<const std::uint8_t>)>;
  using BinaryWriteProc = std::function<void(std::vector<std::uint8_t>&)>;

  virtual void defineProperty(std::string_view name, const ReadProc& read, const WriteProc& write,
                              bool hasData) = 0;
  virtual void defineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                                    const BinaryWriteProc& write, bool hasData) = 0;

 protected:
  ~TFiler() = default;
};

class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  static const TClassInfo& staticClass();
  virtual const TClassInfo& classType() const { return staticClass(); }
  const std::string& className() const { return classType().className(); }
  bool inheritsFrom(const TClassInfo& cls) const { return classType().inheritsFrom(cls); }

  // Copies source into this object; classes override for the sources they know
  // and fall back here, which asks source.assignTo and finally fails with
  // "Cannot assign a %s to a %s".
  virtual void assign(const TPersistent& source);
  // Declares the defined properties; the filer decides whether it reads or writes.
  virtual void defineProperties(TFiler& filer);

 protected:
  virtual void assignTo(TPersistent& dest) const;
  [[noreturn]] void assignError(const TPersistent* source) const;
};

class TCollection;

class TCollectionItem : public TPersistent {
  QDX_VCL_CLASS(TCollectionItem)
 public:
  TCollection* collection() const { return m_collection; }
  int index() const;

 private:
  friend class TCollection;
  TCollection* m_collection = nullptr;
};

// An ordered list of items of one class, owned by the collection.
class TCollection : public TPersistent {
  QDX_VCL_CLASS(TCollection)
 public:
  explicit TCollection(const TClassInfo& itemClass);
  ~TCollection() override;

  const TClassInfo& itemClass() const { return *m_itemClass; }
  int count() const { return static_cast<int>(m_items.size()); }
  // A new item of the item class at the end.
  TCollectionItem& add();
  // EListError "List index out of bounds (%d)" outside 0..count-1.
  TCollectionItem& items(int index) const;
  void remove(int index);
  void clear();

  // From another collection: clears, then adds a copy of each of its items.
  void assign(const TPersistent& source) override;

 private:
  const TClassInfo* m_itemClass;
  std::vector<std::unique_ptr<TCollectionItem>> m_items;
};

// A collection with typed access to its items.
template <class Item>
class TCollectionOf : public TCollection {
 public:
  TCollectionOf() : TCollection(Item::staticClass()) {}
  Item& add() { return static_cast<Item&>(TCollection::add()); }
  Item& items(int index) const { return static_cast<Item&>(TCollection::items(index)); }
};

// A named object that may own child components; a stream's root and children.
class TComponent : public TPersistent {
  QDX_VCL_CLASS(TComponent)
 public:
  TComponent() = default;
  ~TComponent() override;

  const std::string& name() const { return m_name; }
  // Empty, or an identifier (letter or "_", then letters, digits, "_");
  // EComponentError otherwise.
  void setName(std::string name);
  std::int32_t tag() const { return m_tag; }
  void setTag(std::int32_t tag) { m_tag = tag; }

  TComponent* owner() const { return m_owner; }
  int componentCount() const { return static_cast<int>(m_components.size()); }
  TComponent& components(int index) const;
  void insertComponent(std::unique_ptr<TComponent> component);
  // The children a stream carries after the properties: by default the owned
  // components, in order.
  virtual void getChildren(const std::function<void(const TComponent&)>& proc) const;
  // Where the reader puts a child it has read: by default, owned by this one.
  virtual void readChild(std::unique_ptr<TComponent> child);

 private:
  std::string m_name;
  std::int32_t m_tag = 0;
  TComponent* m_owner = nullptr;
  std::vector<std::unique_ptr<TComponent>> m_components;
};

// Text lines streamed as the defined property "Strings": a list of strings,
// written only when there is a line. TStrings holds ANSI lines (String/LString),
// TWideStrings UTF-16 lines (WString).
class TStrings : public TPersistent {
  QDX_VCL_CLASS(TStrings)
 public:
  std::vector<std::string>& lines() { return m_lines; }
  const std::vector<std::string>& lines() const { return m_lines; }
  std::string text() const;  // lines joined, each ended by CR LF
  void assign(const TPersistent& source) override;
  void defineProperties(TFiler& filer) override;

 private:
  std::vector<std::string> m_lines;
};

class TWideStrings : public TPersistent {
  QDX_VCL_CLASS(TWideStrings)
 public:
  std::vector<std::u16string>& lines() { return m_lines; }
  const std::vector<std::u16string>& lines() const { return m_lines; }
  std::u16string text() const;
  void assign(const TPersistent& source) override;
  void defineProperties(TFiler& filer) override;

 private:
  std::vector<std::u16string> m_lines;
};

// Classes streamable by name, one table per module (library or program): every
// library links its own copy of the classes it shares with others. RegisterClass of a
// second class under a name the same module uses fails with "A class named %s already
// exists"; registering the same one again does nothing. A lookup (ignoring case)
// prefers the class of the module that holds nearAddress, else takes the first
// registered; FindClass fails with "Class %s not found".
void RegisterClass(const TClassInfo& cls);
void UnRegisterClass(const TClassInfo& cls);
// Every class of the module that holds the address: a library's classes leave the
// table with it when it is unloaded.
void UnRegisterModuleClasses(const void* addressInModule);
const TClassInfo* GetClass(std::string_view name, const void* nearAddress = nullptr);
const TClassInfo& FindClass(std::string_view name, const void* nearAddress = nullptr);

// Property descriptors, built from a data member or a getter/setter pair:
//   prop::integer("Count", prop::field(&TItem::m_count))
//   prop::wideString("Name", prop::methods(&TItem::name, &TItem::setName))
namespace prop {

template <class T, class V>
struct Accessor {
  std::function<V(const T&)> get;
  std::function<void(T&, V)> set;
};

template <class T, class V>
Accessor<T, V> field(V T::*member) {
  return {[member](const T& o) { return o.*member; },
          [member](T& o, V v) { o.*member = std::move(v); }};
}

template <class T, class G, class S>
Accessor<T, std::decay_t<G>> methods(G (T::*get)() const, void (T::*set)(S)) {
  using V = std::decay_t<G>;
  return {[get](const T& o) -> V { return (o.*get)(); },
          [set](T& o, V v) { (o.*set)(std::move(v)); }};
}

namespace detail {
template <class T, class V>
TPropInfo ordinal(std::string name, PropKind kind, Accessor<T, V> a,
                  std::optional<std::int64_t> def, const TEnumInfo* enumType = nullptr) {
  TPropInfo p;
  p.name = std::move(name);
  p.kind = kind;
  p.enumType = enumType;
  p.ordDefault = def;
  p.getOrd = [g = a.get](const TPersistent& o) {
    return static_cast<std::int64_t>(g(static_cast<const T&>(o)));
  };
  p.setOrd = [s = a.set](TPersistent& o, std::int64_t v) {
    s(static_cast<T&>(o), static_cast<V>(v));
  };
  return p;
}
template <class T, class V>
TPropInfo floating(std::string name, PropKind kind, Accessor<T, V> a, double def) {
  TPropInfo p;
  p.name = std::move(name);
  p.kind = kind;
  p.floatDefault = def;
  p.getFloat = [g = a.get](const TPersistent& o) {
    return static_cast<double>(g(static_cast<const T&>(o)));
  };
  p.setFloat = [s = a.set](TPersistent& o, double v) { s(static_cast<T&>(o), static_cast<V>(v)); };
  return p;
}
template <class T>
TPropInfo text(std::string name, PropKind kind, Accessor<T, std::string> a) {
  TPropInfo p;
  p.name = std::move(name);
  p.kind = kind;
  p.getString = [g = a.get](const TPersistent& o) { return g(static_cast<const T&>(o)); };
  p.setString = [s = a.set](TPersistent& o, std::string v) { s(static_cast<T&>(o), std::move(v)); };
  return p;
}
template <class>
inline constexpr bool isUniquePtr = false;
template <class X>
inline constexpr bool isUniquePtr<std::unique_ptr<X>> = true;
}  // namespace detail

template <class T, class V>
TPropInfo integer(std::string name, Accessor<T, V> a,
                  std::optional<std::int32_t> def = std::nullopt) {
  return detail::ordinal(std::move(name), PropKind::Integer, std::move(a), def);
}
template <class T, class V>
TPropInfo int64(std::string name, Accessor<T, V> a) {
  return detail::ordinal(std::move(name), PropKind::Int64, std::move(a), std::int64_t{0});
}
template <class T>
TPropInfo boolean(std::string name, Accessor<T, bool> a, std::optional<bool> def = std::nullopt) {
  return detail::ordinal(std::move(name), PropKind::Boolean, std::move(a),
                         def ? std::optional<std::int64_t>(*def ? 1 : 0) : std::nullopt);
}
template <class T, class V>
TPropInfo enumeration(std::string name, const TEnumInfo& type, Accessor<T, V> a,
                      std::optional<std::type_identity_t<V>> def = std::nullopt) {
  return detail::ordinal(
      std::move(name), PropKind::Enumeration, std::move(a),
      def ? std::optional<std::int64_t>(static_cast<std::int64_t>(*def)) : std::nullopt, &type);
}
// Members of the set as bits of an unsigned integer, bit i for ordinal i (< 32).
template <class T, class V>
TPropInfo set(std::string name, const TEnumInfo& elementType, Accessor<T, V> a,
              std::optional<std::type_identity_t<V>> def = std::nullopt) {
  return detail::ordinal(
      std::move(name), PropKind::Set, std::move(a),
      def ? std::optional<std::int64_t>(static_cast<std::int64_t>(*def)) : std::nullopt,
      &elementType);
}
// Currency values as their 64-bit count of ten-thousandths.
template <class T>
TPropInfo currency(std::string name, Accessor<T, std::int64_t> a) {
  return detail::ordinal(std::move(name), PropKind::Currency, std::move(a), std::int64_t{0});
}
template <class T>
TPropInfo string(std::string name, Accessor<T, std::string> a) {
  return detail::text(std::move(name), PropKind::String, std::move(a));
}
template <class T>
TPropInfo utf8String(std::string name, Accessor<T, std::string> a) {
  return detail::text(std::move(name), PropKind::Utf8String, std::move(a));
}
template <class T>
TPropInfo wideString(std::string name, Accessor<T, std::u16string> a) {
  TPropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::WideString;
  p.getWide = [g = a.get](const TPersistent& o) { return g(static_cast<const T&>(o)); };
  p.setWide = [s = a.set](TPersistent& o, std::u16string v) {
    s(static_cast<T&>(o), std::move(v));
  };
  return p;
}
template <class T, class V>
TPropInfo float64(std::string name, Accessor<T, V> a, double def = 0) {
  return detail::floating(std::move(name), PropKind::Float, std::move(a), def);
}
template <class T, class V>
TPropInfo single(std::string name, Accessor<T, V> a, double def = 0) {
  return detail::floating(std::move(name), PropKind::Single, std::move(a), def);
}
template <class T, class V>
TPropInfo dateTime(std::string name, Accessor<T, V> a, double def = 0) {
  return detail::floating(std::move(name), PropKind::DateTime, std::move(a), def);
}
// An owned persistent object: a data member held by value or by unique_ptr.
template <class T, class O>
TPropInfo object(std::string name, O T::*member) {
  TPropInfo p;
  p.name = std::move(name);
  p.kind = PropKind::Object;
  p.getObject = [member](TPersistent& o) -> TPersistent* {
    auto& value = static_cast<T&>(o).*member;
    if constexpr (detail::isUniquePtr<O>) {
      return value.get();
    } else {
      return &value;
    }
  };
  return p;
}

}  // namespace prop

}  // namespace qdx::vcl
