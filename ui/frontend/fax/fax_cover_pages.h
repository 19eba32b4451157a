// What the fax windows (the main mail-merge dialog's fax page and the fax options
// window) share of a fax provider: making it by class id, asking what it supports,
// and its cover pages in the order their lists show them, each with the record the
// list keeps for its entry. GUI thread only.
#pragma once

#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "typelibs/qdxfaxw.h"
#include "ui/framework/messages.h"

namespace qdx {

namespace fax_provider_msg {
inline constexpr char kNoCoverPage[] = "No Cover Page";
inline constexpr const auto& kNotDefined = ui_msg::kFaxProviderUndefined;
inline constexpr const auto& kCannotCreate = ui_msg::kFaxProviderCannotCreate;
inline constexpr const auto& kCannotCreatePlain = ui_msg::kFaxProviderCannotCreatePlain;
inline constexpr const auto& kInvalid = ui_msg::kFaxProviderInvalid;
inline constexpr char kNotEditable[] = "The selected cover page cannot be edited.";
inline constexpr char kLoadingCoverPages[] = "Loading cover pages...";
}  // namespace fax_provider_msg

class EFaxProviderError : public Exception {
 public:
  using Exception::Exception;
};

// One cover page of a list, kept with its entry.
struct TCoverPageInfo {
  bool Editable = false;
  WideString FileName;
  WideString Identifier;
};

struct TCoverPageEntry {
  WideString Title;
  TCoverPageInfo Info;
};

// How the message of a creation failure that is no OLE error ends.
enum class TFailureText { AsGiven, Sentence };

// The provider of classID made in the given server context. GUID_NULL, a class that
// cannot be made and an object without IFaxProvider raise EFaxProviderError with
// the texts above.
ComPtr<faxw::IFaxProvider> CreateFaxProvider(const GUID& classID, DWORD context,
                                             TFailureText failureText);
bool FaxProviderSupports(faxw::IFaxProvider& provider, faxw::FaxOption option);
// ApplicationInstalled and ApplicationConfigured both true.
bool FaxProviderReady(faxw::IFaxProvider& provider);
bool FaxProviderInstalled(faxw::IFaxProvider& provider);
// The provider's cover pages, title order when its collection is sortable, its top
// page first ("No Cover Page" is the caller's). A top page that is also one of the
// list's moves to the front rather than standing in the list twice.
std::vector<TCoverPageEntry> ReadCoverPages(faxw::IFaxProvider& provider);

}  // namespace qdx
