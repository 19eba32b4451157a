// ITypeLib and ITypeInfo over library tables, the catalog of libraries that server
// modules declare, and the "TypeLib" and "Interface" registry keys.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/object.h"
#include "platform/com/typeinfo.h"
#include "platform/registry/registry.h"

namespace qdx::tlb {

const InterfaceDef* LibraryDef::findInterface(const IID& iid) const {
  for (const InterfaceDef& i : interfaces)
    if (i.iid == iid) return &i;
  return nullptr;
}

const InterfaceDef* LibraryDef::findInterface(std::u16string_view n) const {
  for (const InterfaceDef& i : interfaces)
    if (i.name == n) return &i;
  return nullptr;
}

const CoClassDef* LibraryDef::findCoClass(const CLSID& clsid) const {
  for (const CoClassDef& c : coclasses)
    if (c.clsid == clsid) return &c;
  return nullptr;
}

}  // namespace qdx::tlb

namespace qdx {

namespace {

using tlb::LibraryDef;

// Type infos are numbered enums first, then interfaces, then coclasses; that index
// is also the HREFTYPE by which one type info refers to another.
struct TypeEntry {
  TYPEKIND kind;
  std::size_t index;
};

std::vector<TypeEntry> entriesOf(const LibraryDef& lib) {
  std::vector<TypeEntry> e;
  for (std::size_t k = 0; k < lib.enums.size(); ++k) e.push_back({TKIND_ENUM, k});
  for (std::size_t k = 0; k < lib.interfaces.size(); ++k) e.push_back({TKIND_DISPATCH, k});
  for (std::size_t k = 0; k < lib.coclasses.size(); ++k) e.push_back({TKIND_COCLASS, k});
  return e;
}

HRESULT giveText(std::u16string_view text, BSTR* out) {
  if (!out) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

class TypeLib;

class TypeInfo final : public ComObject<ITypeInfo> {
 public:
  TypeInfo(ComPtr<TypeLib> lib, std::size_t entry);

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** out) override;
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** out) override;
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** out) override;
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* out) override;
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* out) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* helpFile) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override;
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** out, UINT* index) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override;
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override;

 private:
  const LibraryDef& lib() const;
  TypeEntry entry() const;
  HREFTYPE refOf(const tlb::TypeRef& t) const;

  ComPtr<TypeLib> m_lib;
  std::size_t m_entry;
};

class TypeLib final : public ComObject<ITypeLib> {
 public:
  explicit TypeLib(std::shared_ptr<const LibraryDef> def)
      : m_def(std::move(def)), m_entries(entriesOf(*m_def)) {}

  const LibraryDef& def() const { return *m_def; }
  const std::vector<TypeEntry>& entries() const { return m_entries; }
  // The HREFTYPE of a named enum or interface, or ~0u.
  HREFTYPE refByName(std::u16string_view name) const {
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
      const TypeEntry& e = m_entries[k];
      if ((e.kind == TKIND_ENUM && m_def->enums[e.index].name == name) ||
          (e.kind == TKIND_DISPATCH && m_def->interfaces[e.index].name == name))
        return static_cast<HREFTYPE>(k);
    }
    return ~0u;
  }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(m_entries.size()); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (index >= m_entries.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = makeObject<TypeInfo>(ComPtr<TypeLib>(this), index).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* out) override {
    if (!out) return E_INVALIDARG;
    if (index >= m_entries.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = m_entries[index].kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
      const TypeEntry& e = m_entries[k];
      const bool match = (e.kind == TKIND_DISPATCH && m_def->interfaces[e.index].iid == guid) ||
                         (e.kind == TKIND_COCLASS && m_def->coclasses[e.index].clsid == guid);
      if (match) return GetTypeInfo(static_cast<UINT>(k), out);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** out) override {
    if (!out) return E_INVALIDARG;
    *out = new TLIBATTR{m_def->libid, 0, SYS_WIN64, m_def->major, m_def->minor, 0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* helpFile) override {
    if (index == -1) {
      if (context) *context = 0;
      RETURN_IF_FAILED(giveText(m_def->name, name));
      RETURN_IF_FAILED(giveText(m_def->doc, doc));
      return giveText(u"", helpFile);
    }
    ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(GetTypeInfo(static_cast<UINT>(index), info.put()));
    return info->GetDocumentation(MEMBERID_NIL, name, doc, context, helpFile);
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = FALSE;
    auto check = [&](const std::u16string& candidate) {
      if (!*found && SameText(candidate, name)) *found = TRUE;
    };
    for (const auto& e : m_def->enums) check(e.name);
    for (const auto& i : m_def->interfaces) {
      check(i.name);
      for (const auto& m : i.members) check(m.name);
    }
    for (const auto& c : m_def->coclasses) check(c.name);
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

 private:
  std::shared_ptr<const LibraryDef> m_def;
  std::vector<TypeEntry> m_entries;
};

TypeInfo::TypeInfo(ComPtr<TypeLib> lib, std::size_t entry)
    : m_lib(std::move(lib)), m_entry(entry) {}
const LibraryDef& TypeInfo::lib() const {
  return m_lib->def();
}
TypeEntry TypeInfo::entry() const {
  return m_lib->entries()[m_entry];
}
HREFTYPE TypeInfo::refOf(const tlb::TypeRef& t) const {
  return t.ref.empty() ? 0 : m_lib->refByName(t.ref);
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** out) {
  if (!out) return E_INVALIDARG;
  auto attr = std::make_unique<TYPEATTR>();
  *attr = TYPEATTR{GUID_NULL, 0, MEMBERID_NIL, MEMBERID_NIL, 0, entry().kind, 0, 0, 0, 0,
                   8,         0, lib().major,  lib().minor};
  const TypeEntry e = entry();
  if (e.kind == TKIND_ENUM) {
    attr->cVars = static_cast<WORD>(lib().enums[e.index].values.size());
    attr->cbSizeInstance = 4;
  } else if (e.kind == TKIND_DISPATCH) {
    const tlb::InterfaceDef& i = lib().interfaces[e.index];
    attr->guid = i.iid;
    attr->cFuncs = static_cast<WORD>(i.members.size());
    attr->cbSizeVft = static_cast<WORD>((7 + i.members.size()) * sizeof(void*));
    attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    if (i.kind == tlb::InterfaceKind::Dual)
      attr->wTypeFlags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    if (i.hidden) attr->wTypeFlags |= TYPEFLAG_FHIDDEN;
  } else {
    const tlb::CoClassDef& c = lib().coclasses[e.index];
    attr->guid = c.clsid;
    attr->cImplTypes = static_cast<WORD>(c.implemented.size());
    if (c.canCreate) attr->wTypeFlags |= TYPEFLAG_FCANCREATE;
  }
  *out = attr.release();
  return S_OK;
}

// FUNCDESC and the parameter descriptions it points at, freed together.
struct FuncDescBlock {
  FUNCDESC desc{};
  std::vector<ELEMDESC> params;
  std::vector<PARAMDESCEX> defaults;
};

HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const TypeEntry e = entry();
  if (e.kind != TKIND_DISPATCH) return TYPE_E_ELEMENTNOTFOUND;
  const tlb::InterfaceDef& iface = lib().interfaces[e.index];
  if (index >= iface.members.size()) return TYPE_E_ELEMENTNOTFOUND;
  const tlb::MemberDef& m = iface.members[index];
  auto block = std::make_unique<FuncDescBlock>();
  block->params.resize(m.params.size());
  block->defaults.resize(m.params.size());
  SHORT optional = 0;
  for (std::size_t p = 0; p < m.params.size(); ++p) {
    const tlb::ParamDef& d = m.params[p];
    ELEMDESC& el = block->params[p];
    el.tdesc.vt = d.type.vt;
    el.tdesc.hreftype = refOf(d.type);
    el.paramdesc.wParamFlags = d.flags;
    if (d.flags & tlb::kHasDefault) {
      block->defaults[p].cBytes = sizeof(PARAMDESCEX);
      block->defaults[p].varDefaultValue = d.defaultValue;  // borrowed from the definition
      el.paramdesc.pparamdescex = &block->defaults[p];
    }
    if (d.flags & tlb::kOptional) ++optional;
  }
  FUNCDESC& f = block->desc;
  f.memid = m.id;
  f.lprgelemdescParam = block->params.data();
  f.funckind = FUNC_DISPATCH;
  f.invkind = static_cast<INVOKEKIND>(m.kind);
  f.callconv = CC_STDCALL;
  f.cParams = static_cast<SHORT>(m.params.size());
  f.cParamsOpt = optional;
  f.oVft = static_cast<SHORT>((7 + index) * sizeof(void*));
  f.elemdescFunc.tdesc.vt = m.result.vt == VT_EMPTY ? static_cast<VARTYPE>(VT_VOID) : m.result.vt;
  f.elemdescFunc.tdesc.hreftype = refOf(m.result);
  f.wFuncFlags = m.hidden ? FUNCFLAG_FHIDDEN : 0;
  *out = &block.release()->desc;
  return S_OK;
}

void TypeInfo::ReleaseFuncDesc(FUNCDESC* desc) {
  // desc is the first member of its block.
  delete reinterpret_cast<FuncDescBlock*>(desc);
}

struct VarDescBlock {
  VARDESC desc{};
  VARIANT value{};
};

HRESULT TypeInfo::GetVarDesc(UINT index, VARDESC** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const TypeEntry e = entry();
  if (e.kind != TKIND_ENUM || index >= lib().enums[e.index].values.size())
    return TYPE_E_ELEMENTNOTFOUND;
  auto block = std::make_unique<VarDescBlock>();
  VariantInit(&block->value);
  block->value.vt = VT_I4;
  block->value.lVal = lib().enums[e.index].values[index].second;
  block->desc.memid = static_cast<MEMBERID>(0x40000000 + index);
  block->desc.lpvarValue = &block->value;
  block->desc.elemdescVar.tdesc.vt = VT_I4;
  block->desc.varkind = VAR_CONST;
  *out = &block.release()->desc;
  return S_OK;
}

void TypeInfo::ReleaseVarDesc(VARDESC* desc) {
  delete reinterpret_cast<VarDescBlock*>(desc);
}

HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  const TypeEntry e = entry();
  if (e.kind != TKIND_DISPATCH) return TYPE_E_ELEMENTNOTFOUND;
  for (const tlb::MemberDef& m : lib().interfaces[e.index].members) {
    if (m.id != memid) continue;
    std::vector<std::u16string> all{m.name};
    // A put's value parameter has no name of its own in the platform's answer.
    const std::size_t named =
        (m.kind == tlb::InvokeKind::PropPut || m.kind == tlb::InvokeKind::PropPutRef)
            ? m.params.size() - 1
            : m.params.size();
    for (std::size_t p = 0; p < named; ++p) all.push_back(m.params[p].name);
    for (UINT k = 0; k < max && k < all.size(); ++k) {
      names[k] = SysAllocStringLen(all[k].data(), static_cast<UINT>(all[k].size()));
      ++*count;
    }
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* out) {
  if (!out) return E_INVALIDARG;
  const TypeEntry e = entry();
  if (e.kind != TKIND_COCLASS || index >= lib().coclasses[e.index].implemented.size())
    return TYPE_E_ELEMENTNOTFOUND;
  const HREFTYPE ref = m_lib->refByName(lib().coclasses[e.index].implemented[index].interfaceName);
  if (ref == ~0u) return TYPE_E_ELEMENTNOTFOUND;
  *out = ref;
  return S_OK;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT* out) {
  if (!out) return E_INVALIDARG;
  const TypeEntry e = entry();
  if (e.kind != TKIND_COCLASS || index >= lib().coclasses[e.index].implemented.size())
    return TYPE_E_ELEMENTNOTFOUND;
  *out = lib().coclasses[e.index].implemented[index].flags;
  return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  const TypeEntry e = entry();
  if (e.kind != TKIND_DISPATCH) return DISP_E_UNKNOWNNAME;
  return dispGetIDsOfNames(lib().interfaces[e.index], names, count, ids);
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context,
                                   BSTR* helpFile) {
  if (context) *context = 0;
  RETURN_IF_FAILED(giveText(u"", helpFile));
  const TypeEntry e = entry();
  if (memid == MEMBERID_NIL) {
    if (e.kind == TKIND_ENUM) {
      RETURN_IF_FAILED(giveText(lib().enums[e.index].name, name));
      return giveText(lib().enums[e.index].doc, doc);
    }
    if (e.kind == TKIND_DISPATCH) {
      RETURN_IF_FAILED(giveText(lib().interfaces[e.index].name, name));
      return giveText(lib().interfaces[e.index].doc, doc);
    }
    RETURN_IF_FAILED(giveText(lib().coclasses[e.index].name, name));
    return giveText(lib().coclasses[e.index].doc, doc);
  }
  if (e.kind == TKIND_ENUM) {
    const auto& values = lib().enums[e.index].values;
    const auto k = static_cast<std::size_t>(memid - 0x40000000);
    if (memid < 0x40000000 || k >= values.size()) return TYPE_E_ELEMENTNOTFOUND;
    RETURN_IF_FAILED(giveText(values[k].first, name));
    return giveText(u"", doc);
  }
  if (e.kind == TKIND_DISPATCH)
    for (const tlb::MemberDef& m : lib().interfaces[e.index].members)
      if (m.id == memid) {
        RETURN_IF_FAILED(giveText(m.name, name));
        return giveText(m.doc, doc);
      }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) {
  return m_lib->GetTypeInfo(ref, out);
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** out, UINT* index) {
  if (!out) return E_INVALIDARG;
  *out = ComPtr<TypeLib>(m_lib).detach();
  if (index) *index = static_cast<UINT>(m_entry);
  return S_OK;
}

// ---- catalog of libraries declared by modules ------------------------------------

std::mutex g_catalogLock;
std::map<std::string, std::shared_ptr<const LibraryDef>>& catalog() {
  static std::map<std::string, std::shared_ptr<const LibraryDef>> c;
  return c;
}

std::string canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::shared_ptr<const LibraryDef> findDeclared(const std::string& path) {
  std::lock_guard lock(g_catalogLock);
  auto it = catalog().find(path);
  return it == catalog().end() ? nullptr : it->second;
}

std::u16string versionText(WORD major, WORD minor) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x.%x", major, minor);
  return utf8ToUtf16(buf);
}

// Whose registration a type library gets: the machine's, or only the current user's.
enum class RegistrationScope { Machine, User };

// The key of all type-library registrations: HKEY_CLASSES_ROOT, or the user's classes.
HKEY classesRoot(RegistrationScope scope, RegKey* holder) {
  if (scope == RegistrationScope::Machine) return HKEY_CLASSES_ROOT;
  if (holder->create(HKEY_CURRENT_USER, u"Software\\Classes") != ERROR_SUCCESS) return nullptr;
  return holder->handle();
}

constexpr char16_t kDispatchProxy[] = u"{00020424-0000-0000-C000-000000000046}";

HRESULT registerLibrary(ITypeLib* typeLib, LPCOLESTR path, LPCOLESTR helpDir,
                        RegistrationScope scope) {
  const LibraryDef* def = libraryOf(typeLib);
  if (!def || !path) return E_INVALIDARG;
  try {
    RegKey user;
    HKEY root = classesRoot(scope, &user);
    if (!root) return TYPE_E_REGISTRYACCESS;
    const std::u16string libKey = u"TypeLib\\" + guidToString(def->libid);
    RegKey version =
        RegKey::createOrThrow(root, libKey + u"\\" + versionText(def->major, def->minor));
    version.writeString(u"", def->doc.empty() ? def->name : def->doc);
    version.writeString(u"FLAGS", u"0");
    std::u16string help = helpDir ? std::u16string(helpDir) : std::u16string();
    if (help.empty()) {
      const std::u16string p(path);
      help = p.substr(0, p.find_last_of(u'/') == std::u16string::npos ? 0 : p.find_last_of(u'/'));
    }
    version.writeString(u"HELPDIR", help);
    RegKey::createOrThrow(version.handle(), u"0\\win64").writeString(u"", path);
    for (const tlb::InterfaceDef& i : def->interfaces) {
      RegKey key = RegKey::createOrThrow(root, u"Interface\\" + guidToString(i.iid));
      key.writeString(u"", i.name);
      RegKey::createOrThrow(key.handle(), u"ProxyStubClsid32").writeString(u"", kDispatchProxy);
      RegKey lib = RegKey::createOrThrow(key.handle(), u"TypeLib");
      lib.writeString(u"", guidToString(def->libid));
      lib.writeString(u"Version", versionText(def->major, def->minor));
    }
    return S_OK;
  } catch (const RegistryError&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

HRESULT unregisterLibrary(REFGUID libId, WORD major, WORD minor, RegistrationScope scope) {
  try {
    RegKey user;
    HKEY root = classesRoot(scope, &user);
    if (!root) return TYPE_E_REGISTRYACCESS;
    const std::u16string libKey = u"TypeLib\\" + guidToString(libId);
    RegKey lib;
    if (lib.open(root, libKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return TYPE_E_LIBNOTREGISTERED;
    if (!lib.deleteTree(versionText(major, minor))) return TYPE_E_LIBNOTREGISTERED;
    const bool otherVersions = !lib.subKeyNames().empty();
    lib.close();
    if (!otherVersions) {
      RegKey parent = RegKey::createOrThrow(root, u"TypeLib");
      parent.deleteTree(guidToString(libId));
    }
    // Interfaces that name this library (and version) go with it.
    RegKey interfaces;
    if (interfaces.open(root, u"Interface", KEY_ALL_ACCESS) == ERROR_SUCCESS) {
      const std::u16string id = guidToString(libId);
      for (const std::u16string& iid : interfaces.subKeyNames()) {
        RegKey ref;
        if (ref.open(interfaces.handle(), iid + u"\\TypeLib") != ERROR_SUCCESS) continue;
        const auto owner = ref.readString(u"");
        const auto version = ref.readString(u"Version");
        ref.close();
        if (owner && SameText(*owner, id) && (!version || *version == versionText(major, minor)))
          interfaces.deleteTree(iid);
      }
    }
    return S_OK;
  } catch (const RegistryError&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

}  // namespace

ComPtr<ITypeLib> createTypeLib(std::shared_ptr<const tlb::LibraryDef> library) {
  return makeObject<TypeLib>(std::move(library));
}

void declareModuleTypeLib(const tlb::LibraryDef& library, const std::string& modulePath) {
  auto copy = std::make_shared<const LibraryDef>(library);
  std::lock_guard lock(g_catalogLock);
  catalog()[canonical(modulePath)] = std::move(copy);
}

const tlb::LibraryDef* libraryOf(ITypeLib* typeLib) {
  if (!typeLib) return nullptr;
  // Only our own objects are handed around in this process.
  auto* ours = dynamic_cast<TypeLib*>(typeLib);
  return ours ? &ours->def() : nullptr;
}

}  // namespace qdx

extern "C" {

HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (!szFile || !pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  const std::string path = qdx::canonical(qdx::utf16ToUtf8(szFile));
  auto def = qdx::findDeclared(path);
  if (!def) {
    // Loading the module lets it declare its library; it stays loaded, as the
    // platform keeps a library open while its type library is in use.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return TYPE_E_CANTLOADLIBRARY;
    def = qdx::findDeclared(path);
    if (!def) return TYPE_E_CANTLOADLIBRARY;
  }
  qdx::ComPtr<ITypeLib> lib = qdx::createTypeLib(def);
  if (regkind == REGKIND_REGISTER) {
    const std::u16string full = qdx::utf8ToUtf16(path);
    RETURN_IF_FAILED(RegisterTypeLib(lib.get(), full.c_str(), nullptr));
  }
  *pptlib = lib.detach();
  return S_OK;
}

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib);
}

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  qdx::RegKey lib;
  if (lib.open(HKEY_CLASSES_ROOT, u"TypeLib\\" + qdx::guidToString(rguid)) != ERROR_SUCCESS)
    return TYPE_E_LIBNOTREGISTERED;
  int bestMinor = -1;
  std::u16string bestKey;
  for (const std::u16string& name : lib.subKeyNames()) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(qdx::utf16ToUtf8(name).c_str(), "%x.%x", &major, &minor) != 2) continue;
    if (major == wVerMajor && minor >= wVerMinor && static_cast<int>(minor) > bestMinor) {
      bestMinor = static_cast<int>(minor);
      bestKey = name;
    }
  }
  if (bestMinor < 0) return TYPE_E_LIBNOTREGISTERED;
  qdx::RegKey win;
  if (win.open(lib.handle(), bestKey + u"\\0\\win64") != ERROR_SUCCESS)
    return TYPE_E_LIBNOTREGISTERED;
  const auto path = win.readString(u"");
  if (!path || path->empty()) return TYPE_E_LIBNOTREGISTERED;
  return LoadTypeLibEx(path->c_str(), REGKIND_NONE, pptlib);
}

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  return qdx::registerLibrary(ptlib, szFullPath, szHelpDir, qdx::RegistrationScope::Machine);
}

HRESULT RegisterTypeLibForUser(ITypeLib* ptlib, LPOLESTR szFullPath, LPOLESTR szHelpDir) {
  return qdx::registerLibrary(ptlib, szFullPath, szHelpDir, qdx::RegistrationScope::User);
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID, SYSKIND) {
  return qdx::unregisterLibrary(libID, wVerMajor, wVerMinor, qdx::RegistrationScope::Machine);
}

HRESULT UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum, LCID,
                                 SYSKIND) {
  return qdx::unregisterLibrary(libID, wMajorVerNum, wMinorVerNum, qdx::RegistrationScope::User);
}

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

}  // extern "C"
