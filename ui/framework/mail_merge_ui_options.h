// TMailMergeUIOptions: what the main mail-merge dialog remembers per CRM user, read from
// and written straight to HKEY_CURRENT_USER under the key
// "Software\Quendrel\MailMerge\Users\<ID>\Options" (the user id upper-cased). The
// key stays open for the object's lifetime.
// One thread at a time per object.
#pragma once

#include "platform/registry/registry.h"
#include "shared/wide_exception.h"

namespace qdx {

class EMailMergeUIOptionsError : public EWideException {
 public:
  using EWideException::EWideException;
};

class TMailMergeUIOptions {
 public:
  // Opens (creating when missing) the user's key with full access. An empty user id or
  // a key that cannot be opened raises EMailMergeUIOptionsError.
  explicit TMailMergeUIOptions(WideStringView userID);

  const WideString& UserID() const { return m_userID; }

  // Check boxes: REG_DWORDs written as 0 or 1 and read by their lowest byte only (a
  // stored 256 reads False, 257 True); absent values read as the dialog's defaults.
  // A value of the wrong registry type raises RegistryError.
  bool GetAttachDocumentToEachContact() const;
  bool GetCreateAddressLabels() const;
  bool GetEditAfter() const;
  bool GetEditBefore() const;
  bool GetEmailSaveCopy() const;
  void SetAttachDocumentToEachContact(bool value);
  void SetCreateAddressLabels(bool value);
  void SetEditAfter(bool value);
  void SetEditBefore(bool value);
  void SetEmailSaveCopy(bool value);

  // The stored folder, or the path table's "PersonalData" when there is none.
  WideString GetFileDirectory() const;
  // Strings absent read as empty.
  WideString GetLabelPluginID() const;
  WideString GetLabelPrinter() const;
  WideString GetPrinter() const;
  WideString GetPrintLabelPluginID() const;
  WideString GetPrintLabelPrinter() const;
  void SetFileDirectory(WideStringView value);
  void SetLabelPluginID(WideStringView value);
  void SetLabelPrinter(WideStringView value);
  void SetPrinter(WideStringView value);
  void SetPrintLabelPluginID(WideStringView value);
  void SetPrintLabelPrinter(WideStringView value);

 private:
  bool readBool(WideStringView name, bool absent) const;
  void writeBool(WideStringView name, bool value);
  WideString readString(WideStringView name) const;

  WideString m_userID;
  RegKey m_key;
};

}  // namespace qdx
