// The fax stand-ins' automation server: WinFax's send object ("WinFax.SDKSend") and
// cover-page database ("WinFax.CoverPages") and the fax service's FaxServer with its
// documents. Every member takes and returns Variants and is reached by name, as the
// fax programs' own clients call them. A sent fax becomes a folder in the fax spool
// (platform/fax/fax_folders.h). One apartment thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/server/automation.h"
#include "platform/com/variant.h"

namespace qdx::fax::standin {

inline constexpr GUID LIBID_FaxStandIn = makeGuid("{2B1F6C0E-5C7A-4E43-9D1B-6A0F2D8E4C11}");
inline constexpr CLSID CLSID_SdkSend = makeGuid("{7C3E1A52-0B9D-4F2E-8A61-3D5B9C0E7F21}");
inline constexpr CLSID CLSID_CoverPageDatabase = makeGuid("{9E4A2B63-1CAE-4A3F-9B72-4E6CAD1F8032}");
inline constexpr CLSID CLSID_FaxServer = makeGuid("{D73733C8-CC80-11D0-B225-00C04FB6C2F5}");

struct ISdkSend : IDispatch {
  QDX_INTERFACE_ID("{A1D3C5E7-2F4B-4C6D-8E0F-1A2B3C4D5E01}");
};
struct IWinFaxApplication : IDispatch {
  QDX_INTERFACE_ID("{A1D3C5E7-2F4B-4C6D-8E0F-1A2B3C4D5E02}");
};
struct ICoverPageDatabase : IDispatch {
  QDX_INTERFACE_ID("{A1D3C5E7-2F4B-4C6D-8E0F-1A2B3C4D5E03}");
};
struct ICoverPageItem : IDispatch {
  QDX_INTERFACE_ID("{A1D3C5E7-2F4B-4C6D-8E0F-1A2B3C4D5E04}");
};
struct IFaxServer : IDispatch {
  QDX_INTERFACE_ID("{A1D3C5E7-2F4B-4C6D-8E0F-1A2B3C4D5E05}");
};
struct IFaxServiceDoc : IDispatch {
  QDX_INTERFACE_ID("{FA21F4C5-5C4C-11D1-83CF-00C04FB6E984}");
};

const tlb::LibraryDef& faxStandInLibrary();

// Base of the stand-in objects: IDispatch from the stand-in library's table, every
// member handled by one `call` with the member's arguments (Variants) and its
// result slot.
template <typename Derived, typename Iface>
class StandInObject : public com::AutomationObject<Derived, Iface> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return faxStandInLibrary(); }
  static const com::DispatchMap<Derived>& dispatchMap() {
    static const com::DispatchMap<Derived> none;
    return none;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return dispInvoke(
        typeLibrary(), this->interfaceDef(), id, flags, params ? params : &none, result, excepInfo,
        argErr, [this](const tlb::MemberDef& member, VARIANT* args, UINT count) {
          return this->guarded([&] {
            // Parameters are Variants; the last slot is the result.
            std::vector<Variant> in;
            const UINT params = static_cast<UINT>(member.params.size());
            for (UINT i = 0; i < params && i < count; ++i) {
              const VARIANT& v = args[i].vt == (VT_BYREF | VT_VARIANT) ? *args[i].pvarVal : args[i];
              in.emplace_back(v);
            }
            Variant out = static_cast<Derived*>(this)->call(member, in);
            if (count > params && args[count - 1].vt == (VT_BYREF | VT_VARIANT))
              VariantCopy(args[count - 1].pvarVal, &out);
          });
        });
  }
};

// Text of an argument, empty when it was left out.
std::u16string argText(const std::vector<Variant>& args, std::size_t index);
LONG argLong(const std::vector<Variant>& args, std::size_t index, LONG fallback = 0);

// "WinFax.SDKSend": records every call and, on "Send", spools the fax.
class SdkSend final : public StandInObject<SdkSend, ISdkSend> {
 public:
  Variant call(const tlb::MemberDef& member, const std::vector<Variant>& args);

 private:
  LONG fails(const std::u16string& name);
  LONG send();

  std::vector<std::pair<std::u16string, std::u16string>> m_calls;
  std::u16string m_attachment, m_coverText, m_areaCode, m_number;
  LONG m_coverPage = -1;  // -1 none, 0 quick cover page, n the database's page n
  bool m_useCover = true;
  bool m_recipientAdded = false;
  LONG m_lastError = 0;
};

// The application object of both WinFax classes.
class WinFaxApplication final : public StandInObject<WinFaxApplication, IWinFaxApplication> {
 public:
  Variant call(const tlb::MemberDef& member, const std::vector<Variant>& args);
};

// "WinFax.CoverPages": the files of winFaxCoverPageDir in name order, from 1.
class CoverPageDatabase final : public StandInObject<CoverPageDatabase, ICoverPageDatabase> {
 public:
  Variant call(const tlb::MemberDef& member, const std::vector<Variant>& args);
};

class CoverPageItem final : public StandInObject<CoverPageItem, ICoverPageItem> {
 public:
  explicit CoverPageItem(std::filesystem::path file) : m_file(std::move(file)) {}
  Variant call(const tlb::MemberDef& member, const std::vector<Variant>& args);

 private:
  std::filesystem::path m_file;
};

// The fax service's FaxServer.
class FaxServer final : public StandInObject<FaxServer, IFaxServer> {
 public:
  Variant call(const tlb::MemberDef& member, const std::vector<Variant>& args);
  bool connected() const { return m_connected; }

 private:
  bool m_connected = false;
};

// A fax-service document: holds what its client puts, spools itself on "Send".
class FaxServiceDoc final : public StandInObject<FaxServiceDoc, IFaxServiceDoc> {
 public:
  FaxServiceDoc(ComPtr<FaxServer> server, std::u16string fileName)
      : m_server(std::move(server)), m_fileName(std::move(fileName)) {}
  Variant call(const tlb::MemberDef& member, const std::vector<Variant>& args);

 private:
  LONG send();

  ComPtr<FaxServer> m_server;
  std::u16string m_fileName;
  std::map<std::u16string, Variant> m_properties;
};

}  // namespace qdx::fax::standin
