// Top-level Qt widgets as windows of the platform's window table, so that FindWindow
// finds them and messages reach them. Part of the widgets library (libqdxwidgets.so),
// the platform's Qt Widgets side: a program that calls these links it. Threads as in
// window.h.
#pragma once

#include <string_view>

#include "platform/win/window.h"

class QWidget;

namespace qdx {

// Registers a top-level Qt widget under a window class name, on the widget's thread.
// Its title, visibility and enabled state follow the widget; messages sent or posted to
// the handle reach procedure on the widget's thread. The handle goes when the widget is
// destroyed; DestroyWindow hides the widget and drops the handle but never deletes it.
// A widget inside another registered window names that window as its parent.
HWND registerQtWindow(QWidget* widget, std::u16string_view className,
                      WindowProcedure procedure = {}, HWND parent = nullptr);
// The handle of a registered widget, else none.
HWND qtWindowHandle(const QWidget* widget);
// The widget behind a handle (for owners of dialogs), else none.
QWidget* qtWindowWidget(HWND hWnd);

// Shows a top-level widget with its layout's size limits applied first: once its
// window exists, Qt must hand such limits to the window system, which not every one
// takes (the offscreen one warns instead).
void showLaidOut(QWidget& window);

}  // namespace qdx
