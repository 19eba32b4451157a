// The owner window's handle of owner_window.h: plain state, in a unit of its own so that
// the objects that only read or set it link without the widgets.
#include "ui/framework/owner_window.h"

namespace qdx {
namespace {

HWND g_ownerWnd = nullptr;

}  // namespace

HWND LibraryOwnerWnd() {
  return g_ownerWnd;
}

void SetLibraryOwnerWnd(HWND window) {
  g_ownerWnd = window;
}

}  // namespace qdx
