// Run-time type information: ITypeLib and ITypeInfo over the library tables of
// typelib_def.h, the type-library calls of the platform (LoadTypeLibEx,
// LoadRegTypeLib, RegisterTypeLib[ForUser], UnRegisterTypeLib[ForUser]) and the
// dispatch engine that answers GetIDsOfNames and Invoke from an interface's table.
// Type-info objects are immutable and may be used from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/com/dispatch.h"
#include "platform/com/typelib_def.h"

using HREFTYPE = DWORD;

enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
};
enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };
enum REGKIND { REGKIND_DEFAULT = 0, REGKIND_REGISTER, REGKIND_NONE };
enum INVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
};
enum FUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum VARKIND { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH };
enum CALLCONV { CC_STDCALL = 4 };

enum : WORD {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
};
enum : int {
  IMPLTYPEFLAG_FDEFAULT = 0x1,
  IMPLTYPEFLAG_FSOURCE = 0x2,
  IMPLTYPEFLAG_FRESTRICTED = 0x4
};
enum : USHORT {
  PARAMFLAG_NONE = 0,
  PARAMFLAG_FIN = 0x1,
  PARAMFLAG_FOUT = 0x2,
  PARAMFLAG_FRETVAL = 0x8,
  PARAMFLAG_FOPT = 0x10,
  PARAMFLAG_FHASDEFAULT = 0x20,
};
enum : WORD { FUNCFLAG_FHIDDEN = 0x40 };
enum : ULONG { LIBFLAG_FRESTRICTED = 0x1, LIBFLAG_FCONTROL = 0x2, LIBFLAG_FHIDDEN = 0x4 };

struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY
    HREFTYPE hreftype;  // VT_USERDEFINED
  };
  VARTYPE vt;
};

struct PARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
};

struct PARAMDESC {
  PARAMDESCEX* pparamdescex;
  USHORT wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

struct FUNCDESC {
  MEMBERID memid;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  VARIANT* lpvarValue;  // VAR_CONST
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
  QDX_INTERFACE_ID("{00020401-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                             UINT* pcNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                                  MEMBERID* pMemId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                                     BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                     BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  QDX_INTERFACE_ID("{00020402-0000-0000-C000-000000000046}");
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName,
                                                     BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                     BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;

 protected:
  ~ITypeLib() = default;
};

inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

extern "C" {
// The file is a server library of the system: its library definition is the one it
// declared when it was loaded. REGKIND_REGISTER also registers it.
HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// The highest registered minor version of major wVerMajor that is at least wVerMinor.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
HRESULT RegisterTypeLibForUser(ITypeLib* ptlib, LPOLESTR szFullPath, LPOLESTR szHelpDir);
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                          SYSKIND syskind);
HRESULT UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum, LCID lcid,
                                 SYSKIND syskind);
// GetIDsOfNames through a type info: names compare without regard to case.
HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
}

namespace qdx {

// An ITypeLib over a library definition.
ComPtr<ITypeLib> createTypeLib(std::shared_ptr<const tlb::LibraryDef> library);
// Declares that `modulePath` holds `library`, for LoadTypeLibEx on that file. Server
// libraries call it when they load; the definition is copied.
void declareModuleTypeLib(const tlb::LibraryDef& library, const std::string& modulePath);
// The definition behind a type info or type lib of ours, or null for another.
const tlb::LibraryDef* libraryOf(ITypeLib* typeLib);

// Calls one member for dispInvoke. `args` holds the member's parameters in declared
// order, each coerced to its declared type (VT_BYREF for by-reference ones), and then,
// when the member has a result, a VT_BYREF slot for it.
using DispatchTarget =
    std::function<HRESULT(const tlb::MemberDef& member, VARIANT* args, UINT count)>;

// GetIDsOfNames from an interface table: the first name is a member, the others its
// parameters (ids are their 0-based positions). Unknown names give DISPID_UNKNOWN and
// DISP_E_UNKNOWNNAME.
HRESULT dispGetIDsOfNames(const tlb::InterfaceDef& iface, LPOLESTR* names, UINT count, DISPID* ids);

// The members of one interface table by name, folded as GetIDsOfNames compares
// them, for a server that answers the same look-ups all day. Views into the table,
// which must outlive it; immutable once built, any thread.
class DispatchNames {
 public:
  explicit DispatchNames(const tlb::InterfaceDef& iface);
  // The first member of that name, or null.
  const tlb::MemberDef* find(std::u16string_view name) const;

 private:
  struct FoldedHash {
    std::size_t operator()(std::u16string_view name) const noexcept;
  };
  struct FoldedEqual {
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
  };
  std::unordered_map<std::u16string_view, const tlb::MemberDef*, FoldedHash, FoldedEqual> m_members;
};
// dispGetIDsOfNames with the member found through `index`.
HRESULT dispGetIDsOfNames(const DispatchNames& index, LPOLESTR* names, UINT count, DISPID* ids);
// IDispatch::Invoke from an interface table: chooses the member by id and flags, maps
// positional and named arguments, fills optional ones (VT_ERROR DISP_E_PARAMNOTFOUND
// or the declared default), coerces each to its declared type (DISP_E_TYPEMISMATCH
// with *argErr on failure), calls `target`, writes by-reference variants back and
// turns a failure into DISP_E_EXCEPTION with EXCEPINFO from the thread's error info.
HRESULT dispInvoke(const tlb::LibraryDef& library, const tlb::InterfaceDef& iface, DISPID id,
                   WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr, const DispatchTarget& target);

}  // namespace qdx
