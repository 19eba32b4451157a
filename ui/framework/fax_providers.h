// Fax-provider discovery and the user's choice among the providers: the probe of
// the current provider (process-wide, made once, answers cached), the providers
// registered under HKEY_LOCAL_MACHINE "Software\Quendrel\FaxProviders", and the
// choices offered to the user (installed and configured providers, one selected)
// with their option list for the web client. The probe on the library's apartment
// thread; the lists are built afresh for each use.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/guid.h"

namespace qdx {

inline constexpr CLSID CLSID_WindowsFaxProvider =
    makeGuid("{E0CBB0DC-5568-41C8-86E7-392441DAA199}");
inline constexpr CLSID CLSID_WinFaxFaxProvider = makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}");

// The probe. A probe already made is not repeated for another class id.
void SetFaxProviderClassID(const GUID& classID);
// The class id set last; GUID_NULL before any.
GUID FaxProviderClassID();
bool FaxProviderInstalled();
bool FaxProviderConfigured();
// Raises qdx::Exception when no class id was set.
void InitializeFaxProvider();
// The ProgID (an ASCII identifier) and description of the probed provider.
std::string FaxProviderProgID();
WideString FaxProviderDescription();

struct TQDXFaxProvider {
  GUID ClassID{};
  WideString HelpString;  // the class key's default value
  WideString InprocServer32;
  std::string ProgID;
};

class TQDXFaxProviders {
 public:
  TQDXFaxProviders() { Load(); }
  void Load();
  TQDXFaxProvider& Add() { return m_items.emplace_back(); }
  const TQDXFaxProvider& GetItem(std::size_t index) const { return m_items.at(index); }
  std::size_t Count() const { return m_items.size(); }

 private:
  std::vector<TQDXFaxProvider> m_items;
};

struct TFaxUserOption {
  std::string ClassID;  // braced
  WideString Description;
  bool Selected = false;
  // '<option value="..."[ selected="true"]>...</option>', texts escaped as HTML.
  WideString HTML() const;
};

class TFaxUserOptions {
 public:
  TFaxUserOption& Add() { return m_items.emplace_back(); }
  const TFaxUserOption& GetItem(std::size_t index) const { return m_items.at(index); }
  std::size_t Count() const { return m_items.size(); }
  // The first option with that class id, ignoring case; null when none.
  TFaxUserOption* FindByClassID(std::string_view classID);
  // Marks the option of classID (the fax service provider for an empty text).
  void Select(std::string_view classID);
  // By description, ignoring case; the order of equal descriptions is kept.
  void Sort(bool renumber);
  // The qualifying providers, the fax service provider always, both built-in ones in
  // the administrator program; one selected, sorted.
  void LoadProviders(std::string_view selectedClassID);
  // The options' HTML joined by CR LF; the fax service option when there is none.
  WideString GetHTML() const;
  static bool IsAdminHost();

 private:
  std::vector<TFaxUserOption> m_items;
};

}  // namespace qdx
