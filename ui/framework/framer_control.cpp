#include "ui/framework/framer_control.h"

#include <vector>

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
