// TFaxDelivery: a fax job's provider plug-in and the sending of the merged
// documents through it. At set-up it creates the user's provider (the class id
// stored among the user's options) and requires it installed and configured; at
// delivery it connects the provider, sends one fax document per recipient with the
// recipient's and the sender's details, records each outcome on the recipient's
// status and disconnects. One per engine object; the engine's apartment thread.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "typelibs/qdxfaxw.h"

namespace qdx::engine {

class IJobData;
class TJobContext;

// The provider used when the user chose none, and the providers that replaced
// older class ids.
inline constexpr CLSID kDefaultFaxProviderClassID =
    makeGuid("{E0CBB0DC-5568-41C8-86E7-392441DAA199}");

// The class id of a stored option value (none: no option row); raises 579 for a
// value that is not a braced GUID text.
CLSID FaxProviderClassIDFromOption(const std::optional<WideString>& optionValue);
// HKCU "Software\Quendrel\FaxProviders" value "IgnorePropertyError" (nonzero DWORD),
// read once per loaded library.
bool GetIgnorePropertyError();
// The cover page whose Identifier equals name ignoring case; none when there is
// none or no list.
ComPtr<faxw::IFaxCoverPage> GetCoverPageByName(WideStringView name,
                                               faxw::IFaxCoverPages* coverPages);

class TFaxDelivery {
 public:
  // The set-up step of a fax job.
  void CreateFaxProvider(TJobContext& engine, IJobData& data);
  // Sends every recipient's merged document; nothing unless outputTo is otFax.
  void SendDocumentsViaFax(TJobContext& engine, IJobData& data, int outputTo);
  // The chosen provider's class id (the default one until CreateFaxProvider).
  const CLSID& ClassID() const { return m_classID; }

 private:
  // Sets the fax files (copies with attachments); which entries failed their copy.
  std::vector<bool> copyFaxFiles(TJobContext& engine, bool attachments);
  void ensureProvider();

  CLSID m_classID = kDefaultFaxProviderClassID;
  ComPtr<faxw::IFaxProvider> m_provider;
};

}  // namespace qdx::engine
