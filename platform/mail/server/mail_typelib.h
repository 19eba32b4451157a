// The type information of the mail stand-ins' automation servers: the Outlook
// library (Application and the objects reached from it) and the CDO library
// (Session and its messages). Callers reach every member late-bound by name.
// Immutable; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/typelib_def.h"

namespace qdx::mail::server {

inline constexpr GUID LIBID_OutlookStandIn = makeGuid("{4B0C1E2A-7D55-4F0B-9C1D-2E6A51F0A701}");
inline constexpr CLSID CLSID_OutlookApplication =
    makeGuid("{0C7A9E33-62B1-4E5D-8F4A-6D2B3C8E9F02}");
inline constexpr GUID LIBID_CdoStandIn = makeGuid("{8D3F6B21-0A4C-4E7E-B5D9-1F2C3A4B5C03}");
inline constexpr CLSID CLSID_CdoSession = makeGuid("{A1E2D3C4-B5A6-4978-8A9B-0C1D2E3F4A04}");

#define QDX_MAIL_IFACE(Name, Id) \
  struct Name : IDispatch {      \
    QDX_INTERFACE_ID(Id);        \
  }
QDX_MAIL_IFACE(IOlApplication, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A10}");
QDX_MAIL_IFACE(IOlNamespace, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A11}");
QDX_MAIL_IFACE(IOlFolder, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A12}");
QDX_MAIL_IFACE(IOlItems, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A13}");
QDX_MAIL_IFACE(IOlMailItem, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A14}");
QDX_MAIL_IFACE(IOlRecipients, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A15}");
QDX_MAIL_IFACE(IOlRecipient, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A16}");
QDX_MAIL_IFACE(IOlAttachments, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A17}");
QDX_MAIL_IFACE(IOlAttachment, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A18}");
QDX_MAIL_IFACE(IOlInspectors, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A19}");
QDX_MAIL_IFACE(IOlInspector, "{2E61A8F0-3B7C-4D1E-9A2F-5C6D7E8F9A1A}");
QDX_MAIL_IFACE(ICdoSession, "{6F0B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C20}");
QDX_MAIL_IFACE(ICdoFolder, "{6F0B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C21}");
QDX_MAIL_IFACE(ICdoMessages, "{6F0B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C22}");
QDX_MAIL_IFACE(ICdoMessage, "{6F0B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C23}");
QDX_MAIL_IFACE(ICdoAttachments, "{6F0B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C24}");
QDX_MAIL_IFACE(ICdoRecipients, "{6F0B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C25}");
QDX_MAIL_IFACE(ICdoRecipient, "{6F0B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C26}");
#undef QDX_MAIL_IFACE

const tlb::LibraryDef& outlookTypeLibrary();
const tlb::LibraryDef& cdoTypeLibrary();

}  // namespace qdx::mail::server
