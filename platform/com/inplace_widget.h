// IInPlaceWidget: an object that shows itself inside a window of its caller, as an
// in-place active object does in a container. The caller names the parent; the
// object makes its widget there and hands it back. The parent owns the widget
// (it goes with the parent, or when the caller deletes it); the widget holds what
// it shows alive for as long as it lives. One apartment thread (the GUI thread).
#pragma once

#include "platform/com/unknown.h"

class QWidget;

struct IInPlaceWidget : IUnknown {
  QDX_INTERFACE_ID("{03AB72E9-5F6E-445A-AF05-62F581CE0A4F}");
  // Makes the object's widget as a child of parent; E_INVALIDARG without a parent.
  virtual HRESULT STDMETHODCALLTYPE CreateInPlaceWidget(QWidget* parent, QWidget** widget) = 0;
};
