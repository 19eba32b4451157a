// EFaxError, the one exception of both fax providers: an OLE error whose HRESULT is
// 0x80040000 plus the fax error number, so that it reaches every caller through
// COM with its number and message. The numbers and the message texts that both
// providers raise are here; each provider keeps its own. Any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/format.h"
#include "platform/com/com_error.h"

namespace qdx::fax {

enum FaxErrorNumber : int {
  feCreateServer = 513,
  feConnect = 514,
  feFileName = 515,
  feSendParameter = 516,
  feServer = 517,
  feJobOptions = 518,
  feUnexpected = 519,
  feUnsupported = 520,
  feEditCoverPage = 521,
  feRunFaxApp = 522,
  feCoverPage = 523,
  feFaxNumber = 524,
  feWinFax = 525,
  feFileAccess = 526,
};

constexpr HRESULT FaxErrorCode(int number) {
  return static_cast<HRESULT>(0x80040000u + static_cast<unsigned>(number));
}

class EFaxError : public ComError {
 public:
  EFaxError(std::u16string message, int number)
      : ComError(FaxErrorCode(number), std::move(message)) {}
  int number() const { return static_cast<int>(hr() & 0xFFFF); }
};

// Raises EFaxError with the translated English text formatted with args.
[[noreturn]] void RaiseFaxError(std::string_view english, int number,
                                std::initializer_list<FormatArg> args = {});
// The translated text, formatted.
std::u16string FaxMessage(std::string_view english, std::initializer_list<FormatArg> args = {});

// Shared messages.
inline constexpr char kMsgFileNameEmpty[] =
    "The FileName was not defined in the CreateDocument method of the Fax Provider.";
inline constexpr char kMsgFileNameNotFound[] =
    "The FileName \"%s\", defined in the CreateDocument method of the Fax Provider, could not "
    "be found.";
inline constexpr char kMsgRunFaxConfig[] =
    "The RunFaxConfig method of the Fax Provider is unsupported.";
inline constexpr char kMsgShowAdminSettings[] =
    "The ShowAdminSettings method of the Fax Provider is unsupported.";
inline constexpr char kMsgShowUserSettings[] =
    "The ShowUserSettings method of the Fax Provider is unsupported.";
inline constexpr char kMsgEditCoverPage[] = "Unable to edit the cover page \"%s\". %s.";

}  // namespace qdx::fax
