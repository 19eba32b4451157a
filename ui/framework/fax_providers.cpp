#include "ui/framework/fax_providers.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/base/case_map.h"
#include "platform/base/collation.h"
#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/base/xml_escape.h"
#include "platform/com/runtime.h"
#include "platform/com/stream.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxfaxw.h"

namespace qdx {
namespace {

constexpr char16_t kWindowsFaxDescription[] = u"Microsoft Fax Service (Quendrel - Web)";
constexpr char16_t kWinFaxDescription[] = u"WinFax (Quendrel - Web)";

struct ProbeState {
  GUID classID = GUID_NULL;
  bool probed = false;
  bool installed = false;
  bool configured = false;
  std::string progID;
  WideString description;
};

ProbeState& probe() {
  static ProbeState state;
  return state;
}

ComPtr<faxw::IFaxProvider> createProvider(const GUID& classID) {
  return createInstance<faxw::IFaxProvider>(classID);
}

bool isTrue(HRESULT (STDMETHODCALLTYPE faxw::IFaxProvider::*get)(VARIANT_BOOL*),
            faxw::IFaxProvider& provider) {
  VARIANT_BOOL value = VARIANT_FALSE;
  throwIfFailed((provider.*get)(&value));
  return value != VARIANT_FALSE;
}

// Installed and then configured; in the administrator program every provider.
bool qualifies(faxw::IFaxProvider& provider) {
  if (isTrue(&faxw::IFaxProvider::get_ApplicationInstalled, provider) &&
      isTrue(&faxw::IFaxProvider::get_ApplicationConfigured, provider))
    return true;
  return TFaxUserOptions::IsAdminHost();
}

// A provider names itself in its user's language: kept wide, as it is shown.
WideString descriptionOf(faxw::IFaxProvider& provider) {
  Bstr text;
  if (FAILED(provider.get_Description(text.put()))) return {};
  return WideString(text.str());
}

WideString defaultValue(std::u16string_view path) {
  RegKey key;
  if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return {};
  return key.readString(u"").value_or(u"");
}

}  // namespace

void SetFaxProviderClassID(const GUID& classID) {
  probe().classID = classID;
}

GUID FaxProviderClassID() {
  return probe().classID;
}

void InitializeFaxProvider() {
  ProbeState& state = probe();
  state.probed = false;
  state.configured = false;
  if (state.classID == GUID_NULL)
    throw Exception("The Fax Provider GUID has not been defined for InitializeFaxProvider.");
  LPOLESTR progID = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(state.classID, &progID)) && progID) {
    state.progID = WideToAnsi(std::u16string_view(progID));
    CoTaskMemFree(progID);
  }
  try {
    const ComPtr<faxw::IFaxProvider> provider = createProvider(state.classID);
    state.installed = isTrue(&faxw::IFaxProvider::get_ApplicationInstalled, *provider);
    state.configured = isTrue(&faxw::IFaxProvider::get_ApplicationConfigured, *provider);
    state.description = descriptionOf(*provider);
  } catch (const std::exception&) {
    // A provider that cannot answer counts as not installed and not configured.
  }
  state.probed = true;
}

bool FaxProviderInstalled() {
  if (!probe().probed) InitializeFaxProvider();
  return probe().installed;
}

bool FaxProviderConfigured() {
  if (!probe().probed) InitializeFaxProvider();
  return probe().configured;
}

std::string FaxProviderProgID() {
  return probe().progID;
}

WideString FaxProviderDescription() {
  return probe().description;
}

void TQDXFaxProviders::Load() {
  m_items.clear();
  RegKey providers;
  if (providers.open(HKEY_LOCAL_MACHINE, u"Software\\Quendrel\\FaxProviders") != ERROR_SUCCESS)
    return;
  for (const std::u16string& name : providers.subKeyNames()) {
    const std::u16string classKey = u"CLSID\\" + name;
    if (!RegKey::exists(HKEY_CLASSES_ROOT, classKey)) continue;
    TQDXFaxProvider& item = Add();
    item.ClassID = parseGuid(name).value_or(GUID_NULL);
    item.HelpString = defaultValue(classKey);
    item.InprocServer32 = defaultValue(classKey + u"\\InprocServer32");
    item.ProgID = WideToAnsi(defaultValue(classKey + u"\\ProgID"));
  }
}

WideString TFaxUserOption::HTML() const {
  // Page script inserts the options into its page: the texts must stay texts.
  return u"<option value=\"" + xmlEscaped(utf8ToUtf16(ClassID)) +
         (Selected ? u"\" selected=\"true\">" : u"\">") + xmlEscaped(Description) + u"</option>";
}

TFaxUserOption* TFaxUserOptions::FindByClassID(std::string_view classID) {
  for (TFaxUserOption& option : m_items)
    if (SameText(option.ClassID, classID)) return &option;
  return nullptr;
}

void TFaxUserOptions::Select(std::string_view classID) {
  const std::string wanted =
      classID.empty() ? guidToUtf8(CLSID_WindowsFaxProvider) : std::string(classID);
  if (TFaxUserOption* option = FindByClassID(wanted)) option->Selected = true;
}

void TFaxUserOptions::Sort(bool /*renumber*/) {
  // The items carry no ids of their own here, so renumbering is the reorder itself.
  std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
    return compareText(a.Description, b.Description, true) < 0;
  });
}

void TFaxUserOptions::LoadProviders(std::string_view selectedClassID) {
  m_items.clear();
  const TQDXFaxProviders providers;
  bool found = false;
  const GUID selected = parseGuid(selectedClassID).value_or(GUID_NULL);
  for (std::size_t i = 0; i < providers.Count(); ++i) {
    const TQDXFaxProvider& provider = providers.GetItem(i);
    try {
      const ComPtr<faxw::IFaxProvider> object = createProvider(provider.ClassID);
      if (!qualifies(*object)) continue;
      TFaxUserOption& option = Add();
      option.ClassID = guidToUtf8(provider.ClassID);
      option.Description = descriptionOf(*object);
      if (!selectedClassID.empty()) option.Selected = selected == provider.ClassID;
      found = found || option.Selected;
    } catch (const std::exception&) {
      continue;  // a provider that cannot be asked is no choice
    }
  }
  if (!found && !selectedClassID.empty()) {
    try {
      const ComPtr<faxw::IFaxProvider> object = createProvider(selected);
      if (qualifies(*object)) {
        TFaxUserOption& option = Add();
        option.ClassID = std::string(selectedClassID);
        option.Description = descriptionOf(*object);
        option.Selected = true;
        found = true;
      }
    } catch (const std::exception&) {
      // The chosen provider cannot be asked, so it is not offered.
    }
  }
  if (!FindByClassID(guidToUtf8(CLSID_WindowsFaxProvider))) {
    TFaxUserOption& option = Add();
    option.ClassID = guidToUtf8(CLSID_WindowsFaxProvider);
    option.Description = kWindowsFaxDescription;
    if (!found && selectedClassID.empty()) {
      option.Selected = true;
      found = true;
    }
  }
  if (IsAdminHost() && !FindByClassID(guidToUtf8(CLSID_WinFaxFaxProvider))) {
    TFaxUserOption& option = Add();
    option.ClassID = guidToUtf8(CLSID_WinFaxFaxProvider);
    option.Description = kWinFaxDescription;
  }
  if (m_items.empty()) return;
  if (std::none_of(m_items.begin(), m_items.end(), [](const auto& o) { return o.Selected; }))
    Select(selectedClassID);
  Sort(true);
}

WideString TFaxUserOptions::GetHTML() const {
  if (m_items.empty())
    return u"<option value=\"" + utf8ToUtf16(guidToUtf8(CLSID_WindowsFaxProvider)) +
           u"\" selected=\"true\">" + kWindowsFaxDescription + u"</option>";
  WideString html;
  for (const TFaxUserOption& option : m_items) {
    if (!html.empty()) html += u"\r\n";
    html += option.HTML();
  }
  return html;
}

bool TFaxUserOptions::IsAdminHost() {
  // The program as the command line names it, as the platform's ParamStr(0) does.
  const std::vector<std::u16string> arguments = commandLineArguments();
  if (arguments.empty()) return false;
  const std::filesystem::path program(utf16ToUtf8(arguments.front()));
  return SameText(program.filename().string(), "ADMIN.EXE");
}

}  // namespace qdx
