// IOleWindow: an object that has a window of its own (an inspector, an in-place
// object) hands out that window's handle. One apartment thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/unknown.h"

struct IOleWindow : IUnknown {
  QDX_INTERFACE_ID("{00000114-0000-0000-C000-000000000046}");
  // E_FAIL while the object has no window.
  virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) = 0;
  // Context help is not served here: E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) = 0;

 protected:
  ~IOleWindow() = default;
};
