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
struct IWdBookmarks : IDispatch {
  QDX_INTERFACE_ID("{D35D629D-5851-4AFE-A636-97EFD7D385BA}");
};
struct IWdBookmark : IDispatch {
  QDX_INTERFACE_ID("{1DC4B244-520E-4FA2-A4A6-CE5AEF55BDA4}");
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
struct IWdTable : IDispatch {
  QDX_INTERFACE_ID("{6AFD6102-A49E-4929-89DA-A27430E0D9C6}");
};
struct IWdColumns : IDispatch {
  QDX_INTERFACE_ID("{D7D55D22-7DE1-4566-8115-ED065DE4DFD1}");
};
struct IWdColumn : IDispatch {
  QDX_INTERFACE_ID("{04A7B163-3AEA-4337-A2AC-CC794C2588FD}");
};
struct IWdRows : IDispatch {
  QDX_INTERFACE_ID("{741899D6-F4A9-4A62-9E17-CC0C963ACF88}");
};
struct IWdRow : IDispatch {
  QDX_INTERFACE_ID("{4A4943C5-3553-405A-9A0E-464CDF6A27E0}");
};
struct IWdCells : IDispatch {
  QDX_INTERFACE_ID("{E5B8AD62-5B04-4797-95CF-7E7952398B99}");
};
struct IWdCell : IDispatch {
  QDX_INTERFACE_ID("{5D17A37F-8B4C-4CD2-98AD-07C736C400EF}");
};
struct IWdShading : IDispatch {
  QDX_INTERFACE_ID("{0328A7AF-7BE4-42A9-AFE0-A3EB8AA8BE51}");
};
struct IWdFont : IDispatch {
  QDX_INTERFACE_ID("{FDC65C52-191E-4E42-A0B1-A377A9BEF0F3}");
};
struct IWdParagraphFormat : IDispatch {
  QDX_INTERFACE_ID("{E2D6C87C-D523-420D-B5B5-9F4B6006DA0B}");
};
struct IWdListFormat : IDispatch {
  QDX_INTERFACE_ID("{9EA5C3DA-A13E-4633-9548-1AE9D21DF94E}");
};
struct IWdInlineShapes : IDispatch {
  QDX_INTERFACE_ID("{95D06E7C-F152-40A5-B9F7-C624FBE1F110}");
};
struct IWdInlineShape : IDispatch {
  QDX_INTERFACE_ID("{C0A6D829-35BB-4815-9D1C-E3A8D784D413}");
};
struct IWdHyperlinks : IDispatch {
  QDX_INTERFACE_ID("{869FF5E8-CA89-4560-A23F-7FE4983E13CE}");
};

struct IWdWindow : IDispatch {
  QDX_INTERFACE_ID("{C4BC99A1-B831-42D7-9357-22D5F176E360}");
};
struct IWdView : IDispatch {
  QDX_INTERFACE_ID("{58E81829-1120-4EF2-9438-B7BCC389C048}");
};
struct IWdZoom : IDispatch {
  QDX_INTERFACE_ID("{F086628B-2BA0-4DD5-B37A-43D3BB421F02}");
};
struct IWdBrowser : IDispatch {
  QDX_INTERFACE_ID("{59C2F58B-8865-4A39-8752-CC919F5D22B5}");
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
