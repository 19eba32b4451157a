// The type library "QDXFramer": the control's dispatch interface, its events and the
// control class.
#include "host/framer/framer.h"
#include "platform/com/server/variant_members.h"

namespace qdx::framer::standin {

using namespace qdx::tlb;
using namespace qdx::tlb::variants;

const LibraryDef& framerTypeLibrary() {
  static const LibraryDef lib{
      .name = u"QDXFramer",
      .libid = LIBID_QDXFramer,
      .major = 1,
      .minor = 0,
      .doc = u"Document framer control",
      .enums = {},
      .interfaces =
          {
              [] {
                InterfaceDef d{u"_FramerControl",           IID__FramerControl,
                               InterfaceKind::DispatchOnly, {},
                               u"Document framer control",  false};
                d.members = {
                    get(framer::ActiveDocument, u"ActiveDocument"),
                    call(framer::Open, u"Open",
                         {u"Document", u"ReadOnly", u"ProgId", u"WebUsername", u"WebPassword"}),
                    call(framer::Save, u"Save",
                         {u"SaveAsDocument", u"OverwriteExisting", u"WebUsername", u"WebPassword"}),
                    call(framer::Close, u"Close"),
                    call(framer::EnableFileCommand, u"EnableFileCommand", {u"Item", u"Enabled"}),
                };
                const std::pair<DISPID, const char16_t*> properties[] = {
                    {framer::Caption, u"Caption"},
                    {framer::Titlebar, u"Titlebar"},
                    {framer::Toolbars, u"Toolbars"},
                    {framer::ModalState, u"ModalState"},
                    {framer::BorderStyle, u"BorderStyle"},
                    {framer::BorderColor, u"BorderColor"},
                    {framer::BackColor, u"BackColor"},
                    {framer::ForeColor, u"ForeColor"},
                    {framer::TitlebarColor, u"TitlebarColor"},
                    {framer::TitlebarTextColor, u"TitlebarTextColor"}};
                for (const auto& [id, name] : properties) both(d.members, id, name);
                return d;
              }(),
              InterfaceDef{u"_FramerControlEvents",
                           DIID__FramerControlEvents,
                           InterfaceKind::DispatchOnly,
                           {method(framer::OnFileCommand, u"OnFileCommand",
                                   {in(u"Item", VT_I4), byRef(u"Cancel", VT_BOOL)}),
                            method(framer::OnDocumentOpened, u"OnDocumentOpened",
                                   {in(u"File", VT_BSTR), in(u"Document", VT_DISPATCH)}),
                            method(framer::OnDocumentClosed, u"OnDocumentClosed")},
                           u"Events of the document framer control",
                           false},
          },
      .coclasses = {{u"FramerControl",
                     CLSID_FramerControl,
                     {{u"_FramerControl", kImplDefault},
                      {u"_FramerControlEvents", kImplDefault | kImplSource}},
                     u"Document framer control"}},
  };
  return lib;
}

}  // namespace qdx::framer::standin
