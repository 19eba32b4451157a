#include "platform/vcl/classes.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/case_map.h"
#include "platform/vcl/filer.h"

namespace qdx::vcl {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool isIdent(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  if (!alpha(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return alpha(c) || std::isdigit(static_cast<unsigned char>(c));
  });
}

// Each library links its own copy of the classes it streams, so one name may be
// registered once per module; a module's entries are found by its load address.
struct Registered {
  const TClassInfo* cls;
  const void* module;
};
struct ClassRegistry {
  std::mutex lock;
  std::map<std::string, std::vector<Registered>> byName;  // upper-cased name
};

const void* moduleOf(const void* address) {
  Dl_info info{};
  return address && dladdr(address, &info) ? info.dli_fbase : nullptr;
}

ClassRegistry& registry() {
  // Never destroyed: libraries take their classes out while the process exits, and
  // their finalisers may run after this file's static objects are gone.
  static ClassRegistry* const instance = new ClassRegistry;
  return *instance;
}

}  // namespace

// --- TEnumInfo

const std::string* TEnumInfo::identOf(std::int64_t value) const {
  if (value < 0 || value >= static_cast<std::int64_t>(identifiers.size())) return nullptr;
  return &identifiers[static_cast<std::size_t>(value)];
}

std::optional<std::int64_t> TEnumInfo::valueOf(std::string_view ident) const {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    if (SameText(identifiers[i], ident)) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

// --- TClassInfo

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent, Factory factory,
                       std::vector<TPropInfo> properties)
    : m_name(std::move(name)), m_parent(parent), m_factory(factory) {
  if (m_parent) m_properties = m_parent->m_properties;
  for (auto& p : properties) {
    auto same = std::find_if(m_properties.begin(), m_properties.end(),
                             [&](const TPropInfo& q) { return SameText(q.name, p.name); });
    if (same != m_properties.end()) {
      *same = std::move(p);
    } else {
      m_properties.push_back(std::move(p));
    }
  }
}

bool TClassInfo::inheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->m_parent) {
    if (c == &other) return true;
  }
  return false;
}

std::unique_ptr<TPersistent> TClassInfo::create() const {
  if (!m_factory) throw EConvertError("Cannot create an instance of the abstract class " + m_name);
  return m_factory();
}

const TPropInfo* TClassInfo::findProperty(std::string_view name) const {
  for (const auto& p : m_properties) {
    if (SameText(p.name, name)) return &p;
  }
  return nullptr;
}

// --- TPersistent

const TClassInfo& TPersistent::staticClass() {
  static const TClassInfo info("TPersistent", nullptr, nullptr);
  return info;
}

void TPersistent::assign(const TPersistent& source) {
  source.assignTo(*this);
}

void TPersistent::assignTo(TPersistent& dest) const {
  dest.assignError(this);
}

void TPersistent::assignError(const TPersistent* source) const {
  throw EConvertError(msg::kAssignError,
                      {source ? source->className() : std::string("nil"), className()});
}

void TPersistent::defineProperties(TFiler&) {}

// --- TCollectionItem and TCollection

const TClassInfo& TCollectionItem::staticClass() {
  static const TClassInfo info("TCollectionItem", &TPersistent::staticClass(), nullptr);
  return info;
}

int TCollectionItem::index() const {
  if (!m_collection) return -1;
  for (int i = 0; i < m_collection->count(); ++i) {
    if (&m_collection->items(i) == this) return i;
  }
  return -1;
}

const TClassInfo& TCollection::staticClass() {
  static const TClassInfo info("TCollection", &TPersistent::staticClass(), nullptr);
  return info;
}

TCollection::TCollection(const TClassInfo& itemClass) : m_itemClass(&itemClass) {
  if (!itemClass.inheritsFrom(TCollectionItem::staticClass())) {
    throw EConvertError(itemClass.className() + " is not a collection item class");
  }
}

TCollection::~TCollection() = default;

TCollectionItem& TCollection::add() {
  std::unique_ptr<TPersistent> created = m_itemClass->create();
  std::unique_ptr<TCollectionItem> item(static_cast<TCollectionItem*>(created.release()));
  item->m_collection = this;
  m_items.push_back(std::move(item));
  return *m_items.back();
}

TCollectionItem& TCollection::items(int index) const {
  if (index < 0 || index >= count()) {
    throw EListError(msg::kListIndexError, {index});
  }
  return *m_items[static_cast<std::size_t>(index)];
}

void TCollection::remove(int index) {
  items(index);  // checks the index
  m_items.erase(m_items.begin() + index);
}

void TCollection::clear() {
  m_items.clear();
}

void TCollection::assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TCollection*>(&source);
  if (!other) return TPersistent::assign(source);
  if (other == this) return;
  // Build the copies first so a failing item assignment leaves this one as it was.
  std::vector<std::unique_ptr<TCollectionItem>> copies;
  for (const auto& item : other->m_items) {
    std::unique_ptr<TPersistent> created = m_itemClass->create();
    std::unique_ptr<TCollectionItem> copy(static_cast<TCollectionItem*>(created.release()));
    copy->m_collection = this;
    copy->assign(*item);
    copies.push_back(std::move(copy));
  }
  m_items = std::move(copies);
}

// --- TComponent

const TClassInfo& TComponent::staticClass() {
  static const TClassInfo info(
      "TComponent", &TPersistent::staticClass(), nullptr,
      {[] {
         // Carried by the stream's component record itself, never as a property.
         TPropInfo p = prop::string("Name", prop::methods(&TComponent::name, &TComponent::setName));
         p.stored = [](const TPersistent&) { return false; };
         return p;
       }(),
       prop::integer("Tag", prop::methods(&TComponent::tag, &TComponent::setTag), 0)});
  return info;
}

TComponent::~TComponent() = default;

void TComponent::setName(std::string name) {
  if (!name.empty() && !isIdent(name)) throw EComponentError(msg::kInvalidName, {name});
  m_name = std::move(name);
}

TComponent& TComponent::components(int index) const {
  if (index < 0 || index >= componentCount()) {
    throw EListError(msg::kListIndexError, {index});
  }
  return *m_components[static_cast<std::size_t>(index)];
}

void TComponent::insertComponent(std::unique_ptr<TComponent> component) {
  component->m_owner = this;
  m_components.push_back(std::move(component));
}

void TComponent::getChildren(const std::function<void(const TComponent&)>& proc) const {
  for (const auto& c : m_components) proc(*c);
}

void TComponent::readChild(std::unique_ptr<TComponent> child) {
  insertComponent(std::move(child));
}

// --- TStrings and TWideStrings

const TClassInfo& TStrings::staticClass() {
  static const TClassInfo info("TStrings", &TPersistent::staticClass(), createInstance<TStrings>);
  return info;
}

std::string TStrings::text() const {
  std::string out;
  for (const auto& line : m_lines) out += line + "\r\n";
  return out;
}

void TStrings::assign(const TPersistent& source) {
  if (const auto* s = dynamic_cast<const TStrings*>(&source)) {
    m_lines = s->m_lines;
  } else {
    TPersistent::assign(source);
  }
}

void TStrings::defineProperties(TFiler& filer) {
  filer.defineProperty(
      "Strings",
      [this](TReader& reader) {
        reader.readListBegin();
        std::vector<std::string> lines;
        while (!reader.endOfList()) lines.push_back(reader.readString());
        reader.readListEnd();
        m_lines = std::move(lines);
      },
      [this](TWriter& writer) {
        writer.writeListBegin();
        for (const auto& line : m_lines) writer.writeString(line);
        writer.writeListEnd();
      },
      !m_lines.empty());
}

const TClassInfo& TWideStrings::staticClass() {
  static const TClassInfo info("TWideStrings", &TPersistent::staticClass(),
                               createInstance<TWideStrings>);
  return info;
}

std::u16string TWideStrings::text() const {
  std::u16string out;
  for (const auto& line : m_lines) out += line + u"\r\n";
  return out;
}

void TWideStrings::assign(const TPersistent& source) {
  if (const auto* s = dynamic_cast<const TWideStrings*>(&source)) {
    m_lines = s->m_lines;
  } else {
    TPersistent::assign(source);
  }
}

void TWideStrings::defineProperties(TFiler& filer) {
  filer.defineProperty(
      "Strings",
      [this](TReader& reader) {
        reader.readListBegin();
        std::vector<std::u16string> lines;
        while (!reader.endOfList()) lines.push_back(reader.readWideString());
        reader.readListEnd();
        m_lines = std::move(lines);
      },
      [this](TWriter& writer) {
        writer.writeListBegin();
        for (const auto& line : m_lines) writer.writeWideString(line);
        writer.writeListEnd();
      },
      !m_lines.empty());
}

// --- Class registry

void RegisterClass(const TClassInfo& cls) {
  const void* module = moduleOf(&cls);
  auto& reg = registry();
  std::lock_guard guard(reg.lock);
  auto& entries = reg.byName[upper(cls.className())];
  for (const Registered& entry : entries) {
    if (entry.cls == &cls) return;
    if (entry.module == module) throw EFilerError(msg::kDuplicateClass, {cls.className()});
  }
  entries.push_back({&cls, module});
}

void UnRegisterClass(const TClassInfo& cls) {
  auto& reg = registry();
  std::lock_guard guard(reg.lock);
  auto it = reg.byName.find(upper(cls.className()));
  if (it == reg.byName.end()) return;
  std::erase_if(it->second, [&](const Registered& entry) { return entry.cls == &cls; });
  if (it->second.empty()) reg.byName.erase(it);
}

void UnRegisterModuleClasses(const void* addressInModule) {
  const void* module = moduleOf(addressInModule);
  auto& reg = registry();
  std::lock_guard guard(reg.lock);
  for (auto it = reg.byName.begin(); it != reg.byName.end();) {
    std::erase_if(it->second, [&](const Registered& entry) { return entry.module == module; });
    it = it->second.empty() ? reg.byName.erase(it) : std::next(it);
  }
}

const TClassInfo* GetClass(std::string_view name, const void* nearAddress) {
  const void* module = moduleOf(nearAddress);
  auto& reg = registry();
  std::lock_guard guard(reg.lock);
  auto it = reg.byName.find(upper(name));
  if (it == reg.byName.end()) return nullptr;
  for (const Registered& entry : it->second)
    if (entry.module == module) return entry.cls;
  return it->second.front().cls;
}

const TClassInfo& FindClass(std::string_view name, const void* nearAddress) {
  if (const TClassInfo* cls = GetClass(name, nearAddress)) return *cls;
  throw EClassNotFound(msg::kClassNotFound, {name});
}

}  // namespace qdx::vcl
