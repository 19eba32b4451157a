// The control's members: opening, saving and closing its document in its own Word,
// the file commands and the properties.
#include "host/framer/framer.h"

#include <vector>

#include "host/framer/framer_window.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/server/arguments.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"

namespace qdx::framer::standin {

using com::AutomationError;
using com::DispatchMap;
using namespace com::args;

namespace {

constexpr HRESULT kNoDocument = E_UNEXPECTED;
constexpr char16_t kWordDocument[] = u"Word.Document";

void checkItem(LONG item) {
  if (item < 0 || item >= kFileCommandCount)
    throw AutomationError(E_INVALIDARG, "The file command does not exist.");
}

}  // namespace

FramerControl::FramerControl() : AutomationObject({DIID__FramerControlEvents}) {
  m_enabled.fill(true);
}

FramerControl::~FramerControl() {
  try {
    closeDocument();
    if (m_word) LateBound(m_word).call(u"Quit", {Variant(false)});
  } catch (const std::exception&) {
    // Going away: a Word that already quit has nothing left to close.
  }
}

const DispatchMap<FramerControl>& FramerControl::dispatchMap() {
  static const DispatchMap<FramerControl> map{QDX_DISP_GET(FramerControl, ActiveDocument),
                                              QDX_DISP_METHOD(FramerControl, Open),
                                              QDX_DISP_METHOD(FramerControl, Save),
                                              QDX_DISP_METHOD(FramerControl, Close),
                                              QDX_DISP_METHOD(FramerControl, EnableFileCommand),
                                              QDX_DISP_GET(FramerControl, Caption),
                                              QDX_DISP_PUT(FramerControl, Caption),
                                              QDX_DISP_GET(FramerControl, Titlebar),
                                              QDX_DISP_PUT(FramerControl, Titlebar),
                                              QDX_DISP_GET(FramerControl, Toolbars),
                                              QDX_DISP_PUT(FramerControl, Toolbars),
                                              QDX_DISP_GET(FramerControl, ModalState),
                                              QDX_DISP_PUT(FramerControl, ModalState),
                                              QDX_DISP_GET(FramerControl, BorderStyle),
                                              QDX_DISP_PUT(FramerControl, BorderStyle),
                                              QDX_DISP_GET(FramerControl, BorderColor),
                                              QDX_DISP_PUT(FramerControl, BorderColor),
                                              QDX_DISP_GET(FramerControl, BackColor),
                                              QDX_DISP_PUT(FramerControl, BackColor),
                                              QDX_DISP_GET(FramerControl, ForeColor),
                                              QDX_DISP_PUT(FramerControl, ForeColor),
                                              QDX_DISP_GET(FramerControl, TitlebarColor),
                                              QDX_DISP_PUT(FramerControl, TitlebarColor),
                                              QDX_DISP_GET(FramerControl, TitlebarTextColor),
                                              QDX_DISP_PUT(FramerControl, TitlebarTextColor)};
  return map;
}

HRESULT FramerControl::get_ActiveDocument(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_document.get())); });
}

HRESULT FramerControl::Open(VARIANT document, VARIANT readOnly, VARIANT progId, VARIANT, VARIANT,
                            VARIANT*) {
  return guarded([&] {
    const std::u16string file = text(document, "Document");
    if (file.empty()) throw AutomationError(E_INVALIDARG, "No document was named.");
    const std::u16string kind = text(progId, "ProgId", kWordDocument);
    // Word is the one server this control embeds.
    if (!SameText(kind, kWordDocument))
      throw AutomationError(E_INVALIDARG, "The control opens Word documents only.");
    const bool locked = flag(readOnly, "ReadOnly", false);
    closeDocument();
    if (!m_word) m_word = createInstanceByName(u"Word.Application").query<IDispatch>();
    const Variant opened =
        LateBound(m_word)
            .object(u"Documents")
            .call(u"Open", {}, {{u"FileName", Variant(file)}, {u"ReadOnly", Variant(locked)}});
    m_document = opened.toDispatch();
    m_file = file;
    if (m_window) m_window->showDocument(m_document.get());
    fire(DIID__FramerControlEvents, framer::OnDocumentOpened,
         {Variant(file), Variant(m_document.get())});
  });
}

HRESULT FramerControl::Save(VARIANT saveAsDocument, VARIANT, VARIANT, VARIANT, VARIANT*) {
  return guarded([&] {
    if (!m_document) throw AutomationError(kNoDocument, "No document is open.");
    if (given(saveAsDocument))
      throw AutomationError(E_NOTIMPL, "Saving under another name is not available.");
    LateBound(ComPtr<IDispatch>(m_document)).call(u"Save");
  });
}

HRESULT FramerControl::Close(VARIANT*) {
  return guarded([&] { closeDocument(); });
}

HRESULT FramerControl::EnableFileCommand(VARIANT item, VARIANT enabled, VARIANT*) {
  return guarded([&] {
    const LONG i = number(item, "Item", -1);
    checkItem(i);
    m_enabled[static_cast<std::size_t>(i)] = flag(enabled, "Enabled", true);
  });
}

void FramerControl::closeDocument() {
  if (!m_document) return;
  if (m_window) m_window->showDocument(nullptr);
  const ComPtr<IDispatch> document = std::move(m_document);
  m_file.clear();
  LateBound(document).call(u"Close", {Variant(false)});
  fire(DIID__FramerControlEvents, framer::OnDocumentClosed);
}

void FramerControl::runFileCommand(int item) {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  Variant cancelArg;
  cancelArg.vt = VT_BYREF | VT_BOOL;
  cancelArg.pboolVal = &cancel;
  fire(DIID__FramerControlEvents, framer::OnFileCommand, {Variant(item), cancelArg});
  if (cancel || !m_document) return;
  try {
    switch (item) {
      case kSave:
        LateBound(ComPtr<IDispatch>(m_document)).call(u"Save");
        break;
      case kPrint:
        LateBound(ComPtr<IDispatch>(m_document)).call(u"PrintOut");
        break;
      case kProperties:
        if (m_window) m_window->showProperties();
        break;
      default:
        break;
    }
  } catch (const ComError& e) {
    MessageBoxW(m_window ? qtWindowHandle(m_window) : nullptr, e.description().c_str(), u"Document",
                MB_OK | MB_ICONERROR);
  }
}

HRESULT FramerControl::CreateInPlaceWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = nullptr;
  if (!parent) return E_INVALIDARG;
  return guarded([&] {
    if (m_window) throw AutomationError(E_UNEXPECTED, "The control already has its window.");
    m_window = new FramerWindow(ComPtr<FramerControl>(this), parent);
    if (m_document) m_window->showDocument(m_document.get());
    showTitle();
    *widget = m_window;
  });
}

void FramerControl::windowClosed() {
  m_window = nullptr;
}

void FramerControl::showTitle() {
  if (m_window) m_window->showTitle(m_titlebar, m_caption);
}

// ---- properties ---------------------------------------------------------------------

HRESULT FramerControl::get_Caption(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_caption)); });
}
HRESULT FramerControl::put_Caption(VARIANT v) {
  return guarded([&] {
    m_caption = text(v, "Caption");
    showTitle();
  });
}
HRESULT FramerControl::get_Titlebar(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_titlebar)); });
}
HRESULT FramerControl::put_Titlebar(VARIANT v) {
  return guarded([&] {
    m_titlebar = flag(v, "Titlebar", true);
    showTitle();
  });
}
HRESULT FramerControl::get_Toolbars(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_toolbars)); });
}
HRESULT FramerControl::put_Toolbars(VARIANT v) {
  return guarded([&] { m_toolbars = flag(v, "Toolbars", true); });
}
HRESULT FramerControl::get_ModalState(VARIANT* r) {
  return guarded([&] { put(r, Variant(m_modalState)); });
}
HRESULT FramerControl::put_ModalState(VARIANT v) {
  return guarded([&] { m_modalState = flag(v, "ModalState", false); });
}

#define QDX_FRAMER_NUMBER(Name, member)                                 \
  HRESULT FramerControl::get_##Name(VARIANT* r) {                       \
    return guarded([&] { put(r, Variant(static_cast<int>(member))); }); \
  }                                                                     \
  HRESULT FramerControl::put_##Name(VARIANT v) {                        \
    return guarded([&] { member = number(v, #Name, member); });         \
  }
QDX_FRAMER_NUMBER(BorderStyle, m_borderStyle)
QDX_FRAMER_NUMBER(BorderColor, m_borderColor)
QDX_FRAMER_NUMBER(BackColor, m_backColor)
QDX_FRAMER_NUMBER(ForeColor, m_foreColor)
QDX_FRAMER_NUMBER(TitlebarColor, m_titlebarColor)
QDX_FRAMER_NUMBER(TitlebarTextColor, m_titlebarTextColor)
#undef QDX_FRAMER_NUMBER

}  // namespace qdx::framer::standin
