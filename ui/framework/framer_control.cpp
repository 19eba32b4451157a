#include "ui/framework/framer_control.h"

#include <vector>

#include "platform/com/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/inplace_widget.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "ui/framework/dispatch_call.h"

namespace qdx {
namespace {

// The open member takes the document and four optional arguments.
constexpr std::size_t kOpenArguments = 5;
constexpr std::size_t kSaveArguments = 4;

void call(IDispatch* control, DISPID member, std::vector<DispArg> args, std::size_t total) {
  while (args.size() < total) args.push_back(DispArg::missing());
  DispatchInvoke(control, DISPATCH_METHOD, member, args);
}

}  // namespace

TFramerControl::TFramerControl() {
  ComPtr<IUnknown> created;
  HRESULT hr = CoCreateInstance(CLSID_FramerControl, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                                created.putVoid());
  if (SUCCEEDED(hr)) hr = created->QueryInterface(IID__FramerControl, m_control.putVoid());
  if (FAILED(hr)) throw EOleSysError(hr);
  advise();
}

TFramerControl::TFramerControl(ComPtr<IDispatch> control) : m_control(std::move(control)) {
  advise();
}

TFramerControl::~TFramerControl() {
  // Events that come while the connection ends find no control to report to.
  if (m_sink) m_sink->clear();
}

// A control without events is still driven; it only reports nothing.
void TFramerControl::advise() {
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (FAILED(m_control->QueryInterface(IConnectionPointContainer::iid, container.putVoid())) ||
      FAILED(container->FindConnectionPoint(DIID__FramerControlEvents, point.put())))
    return;
  ComPtr<EventSink> sink = makeObject<EventSink>(
      DIID__FramerControlEvents, [this](const DispatchEvent& event) { return handleEvent(event); });
  if (const HRESULT hr = m_advice.advise(point.get(), static_cast<IDispatch*>(sink.get()));
      FAILED(hr))
    throw EOleSysError(hr);
  m_sink = std::move(sink);
}

HRESULT TFramerControl::handleEvent(const DispatchEvent& event) {
  switch (event.id) {
    case framer::OnFileCommand: {
      if (event.args.size() != 2) return DISP_E_BADPARAMCOUNT;
      const Variant& cancelArg = event.args[1];
      bool cancel = cancelArg.vt == (VT_BYREF | VT_BOOL) && *cancelArg.pboolVal != VARIANT_FALSE;
      if (OnFileCommand) OnFileCommand(event.args[0].toInt32(), cancel);
      // The control reads the answer back from its own variable.
      if (cancelArg.vt == (VT_BYREF | VT_BOOL))
        *cancelArg.pboolVal = cancel ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case framer::OnDocumentOpened: {
      if (event.args.size() != 2) return DISP_E_BADPARAMCOUNT;
      const Variant& document = event.args[1];
      IDispatch* dispatch = document.vt == VT_DISPATCH ? document.pdispVal : nullptr;
      if (OnDocumentOpened) OnDocumentOpened(event.args[0].toString(), dispatch);
      return S_OK;
    }
    case framer::OnDocumentClosed:
      if (OnDocumentClosed) OnDocumentClosed();
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

QWidget* TFramerControl::Widget(QWidget* parent) {
  ComPtr<IInPlaceWidget> inPlace;
  HRESULT hr = m_control->QueryInterface(IInPlaceWidget::iid, inPlace.putVoid());
  QWidget* widget = nullptr;
  if (SUCCEEDED(hr)) hr = inPlace->CreateInPlaceWidget(parent, &widget);
  if (FAILED(hr)) throw EOleSysError(hr);
  return widget;
}

void TFramerControl::OpenDocument(const Variant& document) {
  call(m_control.get(), framer::Open, {DispArg::variant(document)}, kOpenArguments);
}

void TFramerControl::OpenDocumentReadOnly(const Variant& document, const Variant& readOnly) {
  call(m_control.get(), framer::Open, {DispArg::variant(document), DispArg::variant(readOnly)},
       kOpenArguments);
}

void TFramerControl::OpenDocumentAs(const Variant& document, const Variant& readOnly,
                                    const Variant& progId) {
  call(m_control.get(), framer::Open,
       {DispArg::variant(document), DispArg::variant(readOnly), DispArg::variant(progId)},
       kOpenArguments);
}

void TFramerControl::SaveDocument() {
  call(m_control.get(), framer::Save, {}, kSaveArguments);
}

void TFramerControl::CloseDocument() {
  call(m_control.get(), framer::Close, {}, 0);
}

void TFramerControl::EnableCommand(int command, int enabled) {
  call(m_control.get(), framer::EnableFileCommand,
       {DispArg::of(Variant(command)), DispArg::of(Variant(enabled))}, 2);
}

ComPtr<IDispatch> TFramerControl::ActiveDocument() {
  Variant document = get(framer::ActiveDocument, VT_VARIANT);
  if (document.vt != VT_DISPATCH || !document.pdispVal) return {};
  return ComPtr<IDispatch>(document.pdispVal);
}

Variant TFramerControl::get(DISPID member, VARTYPE type) {
  std::vector<DispArg> none;
  return DispatchInvoke(m_control.get(), DISPATCH_PROPERTYGET, member, none, {}, type);
}

void TFramerControl::put(DISPID member, Variant value) {
  std::vector<DispArg> args{DispArg::variant(std::move(value))};
  DispatchInvoke(m_control.get(), DISPATCH_PROPERTYPUT, member, args);
}

bool TFramerControl::Titlebar() {
  return get(framer::Titlebar, VT_BOOL).boolVal != 0;
}
void TFramerControl::SetTitlebar(bool value) {
  put(framer::Titlebar, Variant(value));
}
bool TFramerControl::Toolbars() {
  return get(framer::Toolbars, VT_BOOL).boolVal != 0;
}
void TFramerControl::SetToolbars(bool value) {
  put(framer::Toolbars, Variant(value));
}
int TFramerControl::BorderStyle() {
  return get(framer::BorderStyle, VT_I4).lVal;
}
void TFramerControl::SetBorderStyle(int value) {
  put(framer::BorderStyle, Variant(value));
}
std::u16string TFramerControl::Caption() {
  Variant text = get(framer::Caption, VT_BSTR);
  return text.bstrVal ? std::u16string(text.bstrVal) : std::u16string();
}
void TFramerControl::SetCaption(const std::u16string& value) {
  put(framer::Caption, Variant(value));
}

}  // namespace qdx
