// The document's window (ActiveWindow, its View and Zoom), the application's
// Browser, and the view a Document makes in its caller's window.
#include "platform/win/library_loader.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"
#include "platform/word/view/view_library.h"

namespace qdx::word::server {

using com::DispatchMap;

namespace {

// Changes one setting of the document's window; a view of it follows.
template <typename F>
void changeWindow(WordDocument& doc, F&& change) {
  WindowSettings settings = doc.window();
  change(settings);
  doc.setWindow(settings);
}

LONG inRange(const VARIANT& v, const char* what, LONG low, LONG high) {
  const LONG n = number(v, what, low);
  if (n < low || n > high)
    throw com::AutomationError(err::kBadArgument,
                               std::string("The value of ") + what + " is out of range.");
  return n;
}

// The view comes from its own library, loaded the first time a document is shown.
QWidget* createView(const WordViewSpec& spec, QWidget* parent) {
  static CreateWordViewFn entry = nullptr;  // GUI thread only
  if (!entry)
    entry = loadLibraryFunction<CreateWordViewFn>(platformLibraryPath(kWordViewLibrary),
                                                  kCreateWordViewEntry, "Word view library");
  return entry(&spec, parent);
}

}  // namespace

HRESULT WdDocument::get_ActiveWindow(VARIANT* r) {
  return guarded([&] {
    doc();
    putObject<WdWindow>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::CreateInPlaceWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = nullptr;
  if (!parent) return E_INVALIDARG;
  return guarded([&] {
    doc();
    // The parent owns the view; the view holds the document.
    *widget =
        createView({m_doc, [state = m_state] { return static_cast<int>(state->browserTarget); },
                    [state = m_state] { return state->screenUpdating; }},
                   parent);
  });
}

HRESULT WdApplication::get_Browser(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    putObject<WdBrowser>(r, m_state);
  });
}

// ---- Window -----------------------------------------------------------------------

const DispatchMap<WdWindow>& WdWindow::dispatchMap() {
  static const DispatchMap<WdWindow> map{
      QDX_DISP_GET(WdWindow, View),
      QDX_DISP_GET(WdWindow, DisplayRulers),
      QDX_DISP_PUT(WdWindow, DisplayRulers),
      QDX_DISP_GET(WdWindow, VerticalPercentScrolled),
      QDX_DISP_PUT(WdWindow, VerticalPercentScrolled),
      QDX_DISP_GET(WdWindow, HorizontalPercentScrolled),
      QDX_DISP_PUT(WdWindow, HorizontalPercentScrolled),
  };
  return map;
}

HRESULT WdWindow::get_View(VARIANT* r) {
  return guarded([&] {
    live(m_state, m_doc);
    putObject<WdView>(r, m_state, m_doc);
  });
}

HRESULT WdWindow::get_DisplayRulers(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).window().displayRulers)); });
}

HRESULT WdWindow::put_DisplayRulers(VARIANT v) {
  return guarded([&] {
    const bool show = flag(v, "DisplayRulers", true);
    changeWindow(live(m_state, m_doc), [&](WindowSettings& s) { s.displayRulers = show; });
  });
}

HRESULT WdWindow::get_VerticalPercentScrolled(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).window().verticalPercentScrolled)); });
}

HRESULT WdWindow::put_VerticalPercentScrolled(VARIANT v) {
  return guarded([&] {
    const LONG percent = inRange(v, "VerticalPercentScrolled", 0, 100);
    changeWindow(live(m_state, m_doc),
                 [&](WindowSettings& s) { s.verticalPercentScrolled = percent; });
  });
}

HRESULT WdWindow::get_HorizontalPercentScrolled(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).window().horizontalPercentScrolled)); });
}

HRESULT WdWindow::put_HorizontalPercentScrolled(VARIANT v) {
  return guarded([&] {
    const LONG percent = inRange(v, "HorizontalPercentScrolled", 0, 100);
    changeWindow(live(m_state, m_doc),
                 [&](WindowSettings& s) { s.horizontalPercentScrolled = percent; });
  });
}

// ---- View and Zoom ----------------------------------------------------------------

const DispatchMap<WdView>& WdView::dispatchMap() {
  static const DispatchMap<WdView> map{QDX_DISP_GET(WdView, Type), QDX_DISP_PUT(WdView, Type),
                                       QDX_DISP_GET(WdView, Zoom)};
  return map;
}

HRESULT WdView::get_Type(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).window().viewType)); });
}

HRESULT WdView::put_Type(VARIANT v) {
  return guarded([&] {
    // wdNormalView (1) to wdReadingView (7); only print layout (3) draws pages.
    const LONG type = inRange(v, "Type", 1, 7);
    changeWindow(live(m_state, m_doc), [&](WindowSettings& s) { s.viewType = type; });
  });
}

HRESULT WdView::get_Zoom(VARIANT* r) {
  return guarded([&] {
    live(m_state, m_doc);
    putObject<WdZoom>(r, m_state, m_doc);
  });
}

const DispatchMap<WdZoom>& WdZoom::dispatchMap() {
  static const DispatchMap<WdZoom> map{QDX_DISP_GET(WdZoom, PageFit),
                                       QDX_DISP_PUT(WdZoom, PageFit)};
  return map;
}

HRESULT WdZoom::get_PageFit(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).window().pageFit)); });
}

HRESULT WdZoom::put_PageFit(VARIANT v) {
  return guarded([&] {
    // wdPageFitNone (0) to wdPageFitTextFit (3); the view fits the page's width for 2.
    const LONG fit = inRange(v, "PageFit", 0, 3);
    changeWindow(live(m_state, m_doc), [&](WindowSettings& s) { s.pageFit = fit; });
  });
}

// ---- Browser ----------------------------------------------------------------------

const DispatchMap<WdBrowser>& WdBrowser::dispatchMap() {
  static const DispatchMap<WdBrowser> map{QDX_DISP_GET(WdBrowser, Target),
                                          QDX_DISP_PUT(WdBrowser, Target)};
  return map;
}

HRESULT WdBrowser::get_Target(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, Variant(static_cast<int>(m_state->browserTarget)));
  });
}

HRESULT WdBrowser::put_Target(VARIANT v) {
  return guarded([&] {
    m_state->checkRunning();
    // wdBrowsePage (1) to wdBrowseEdit (12); 6 browses field to field.
    m_state->browserTarget = inRange(v, "Target", 1, 12);
  });
}

}  // namespace qdx::word::server
