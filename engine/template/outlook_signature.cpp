#include "engine/template/outlook_signature.h"

#include "platform/mail/mapi.h"
#include "shared/mapi_loader.h"
#include "shared/mapi_routines.h"

namespace qdx::engine {

using namespace qdx::mail;

namespace {

using HrGetOnePropFn = HRESULT (*)(IMAPIProp*, ULONG, SPropValue**);

}  // namespace

std::string GetOutlook2000SignatureName(std::string_view profileName) {
  MapiInitialization mapi;
  const auto getOneProp = reinterpret_cast<HrGetOnePropFn>(MapiEntryPoint("HrGetOneProp"));
  if (!getOneProp) return {};
  const ComPtr<IMAPISession> session = MapiLogon(profileName);
  if (!session) return {};
  // The session is this routine's own: it ends with it.
  struct SessionEnd {
    IMAPISession* session;
    ~SessionEnd() { session->Logoff(0, 0, 0); }
  } end{session.get()};
  ComPtr<IMsgServiceAdmin> admin;
  if (FAILED(session->AdminServices(0, admin.put())) || !admin) return {};
  GUID uid = pbGlobalProfileSectionGuid;
  ComPtr<IProfSect> section;
  if (FAILED(admin->OpenProfileSection(&uid, nullptr, 0, section.put())) || !section) return {};

  std::string name;
  SPropValue* names = nullptr;
  if (FAILED(getOneProp(section.get(), kPropSignatureNames, &names)) || !names) {
    SPropValue* single = nullptr;
    if (SUCCEEDED(getOneProp(section.get(), kPropSignatureName, &single)) && single &&
        single->Value.lpszA)
      name = single->Value.lpszA;
    FreeMapiBuffer(single);
    return name;
  }
  const SLPSTRArray& list = names->Value.MVszA;
  SPropValue* index = nullptr;
  if (list.cValues > 0 && SUCCEEDED(getOneProp(section.get(), kPropSignatureIndex, &index)) &&
      index && index->Value.l >= 0 && static_cast<ULONG>(index->Value.l) < list.cValues &&
      list.lppszA[index->Value.l])
    name = list.lppszA[index->Value.l];
  FreeMapiBuffer(index);
  FreeMapiBuffer(names);
  return name;
}

}  // namespace qdx::engine
