// The type information of the Word stand-in's automation server: its library,
// the dispatch interfaces of its objects and the Application class registered as
// "Word.Application". Callers reach every member late-bound by name, as the
// merge engine drives Word. Immutable; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/typelib_def.h"

namespace qdx::word::server {

inline constexpr GUID LIBID_WordStandIn = qdx::makeGuid("{003C735B-BEFA-47A0-B664-11B3753BC791}");
inline constexpr CLSID CLSID_WordApplication =
    qdx::makeGuid("{EEBBFD4B-B418-4341-8FEC-7853B8B55D12}");

struct IWdApplication : IDispatch {
  QDX_INTERFACE_ID("{703F9C1B-4474-4A8C-B36A-F13D9F616D85}");
};
struct IWdDocuments : IDispatch {
  QDX_INTERFACE_ID("{C80B0A3C-E707-4B90-883F-20BC4EB8E0B0}");
};
struct IWdDocument : IDispatch {
  QDX_INTERFACE_ID("{D92CCD4B-CC84-4052-9FF6-5BCB4BA506E9}");
};
struct IWdFields : IDispatch {
  QDX_INTERFACE_ID("{67921A32-2FFD-4D0F-AF05-3AD35613FE41}");
};
struct IWdField : IDispatch {
  QDX_INTERFACE_ID("{34332737-5BCA-48FF-B2EF-EBECD08B2E85}");
};
struct IWdFieldCode : IDispatch {
  QDX_INTERFACE_ID("{5B84A86D-0269-4EC1-9766-BB3531614458}");
};
struct IWdRange : IDispatch {
  QDX_INTERFACE_ID("{9E0D2731-6AB8-4B70-9477-AD686B959985}");
};
struct IWdSelection : IDispatch {
  QDX_INTERFACE_ID("{D133C6D1-59F1-41D9-9D07-B8E50B1B4EAB}");
};
struct IWdFind : IDispatch {
  QDX_INTERFACE_ID("{D1D172F2-7E65-435E-B903-594CD483D156}");
};
struct IWdCharacters : IDispatch {
  QDX_INTERFACE_ID("{50D835E8-B3EC-44F6-814A-83BE34F8EF57}");
};
struct IWdMailMerge : IDispatch {
  QDX_INTERFACE_ID("{92A4520E-2BD8-4E6D-8D9B-C44451989648}");
};
struct IWdMailMergeDataSource : IDispatch {
  QDX_INTERFACE_ID("{8EF2B8D2-7E9A-43C5-A95C-FBFADA9BD189}");
};
struct IWdDocumentProperties : IDispatch {
  QDX_INTERFACE_ID("{F642443E-98A6-49E4-89B2-A7AF3591023A}");
};
struct IWdDocumentProperty : IDispatch {
  QDX_INTERFACE_ID("{453E385A-DD27-480D-957F-AD03624171EF}");
};
struct IWdOptions : IDispatch {
  QDX_INTERFACE_ID("{55FAF216-C814-4B11-B2E4-54ECC2A9D481}");
};
struct IWdWordBasic : IDispatch {
  QDX_INTERFACE_ID("{29495EE1-E6CB-493D-A9D0-F0CB6CC0C5A5}");
};

const tlb::LibraryDef& wordTypeLibrary();

// The application options kept and read back (Word's Options object).
inline constexpr const char16_t* kOptionNames[] = {
    u"AllowFastSave",
    u"BackgroundSave",
    u"CheckGrammarAsYouType",
    u"CheckGrammarWithSpelling",
    u"CheckSpellingAsYouType",
    u"CreateBackup",
    u"DefaultOpenFormat",
    u"SaveNormalPrompt",
    u"SavePropertiesPrompt",
    u"ShowReadabilityStatistics",
    u"SuggestSpellingCorrections",
    u"BackgroundOpen",
    u"FormatScanning",
    u"LocalNetworkFile",
    u"PromptUpdateStyle",
    u"ShowFormatError",
    u"WarnBeforeSavingPrintingSendingMarkup",
    u"PrintBackground",
};

}  // namespace qdx::word::server
