// TWinFaxInfo: WinFax's installation and user settings, read from the registry
// anew on every question, and the devices a WinFax send object offers. The WinFax
// root (HKEY_LOCAL_MACHINE from major version 8 on, else HKEY_CURRENT_USER) holds
// most settings; billing codes and keywords are always the user's. Also the texts
// of WinFax's error codes. One thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx::fax {

class TWinFaxInfo {
 public:
  bool UsesMachineSettings() const;
  // Times of day (fractions of a day); 0 when none is stored.
  DATE GetBeginPeakTime() const;
  DATE GetEndPeakTime() const;
  std::vector<WideString> GetBillingCodes() const;
  std::vector<WideString> GetKeywords() const;
  WideString GetCSID() const;
  // The devices named by sendObject's "GetDeviceList".
  std::vector<WideString> GetSendByDevices(const Variant& sendObject) const;
  WideString GetCoverPageEditorPath() const;
  WideString GetMessageManagerPath() const;
  WideString GetExePath() const;
  WideString GetHelpFileName() const;
  bool IsInstalled() const;
  bool IsConfigured() const;
  bool GetDebugMode() const;
  bool ReadDebugMode() const { return GetDebugMode(); }
  // Writes only where the debug key exists.
  void SetDebugMode(bool on) const;
};

// "A|B|" -> {"A", "B"}; an empty text gives no devices.
std::vector<WideString> SplitDeviceList(WideStringView list);
// A packed MS-DOS time as a time of day; EConvertError when a field is out of range.
DATE DecodePackedTime(DWORD packed);
// The text of a WinFax error code, empty for an unknown code.
WideString WinFaxErrorText(int code);

}  // namespace qdx::fax
