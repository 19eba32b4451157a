// The framer control's window: a title bar (shown while the control's Titlebar is
// on) over the view of the open document, which the document makes in it through
// its IInPlaceWidget. Registered as a platform window of class "QDXFramer": message
// 33071 posted to it pops up the control's menu. The window holds its control alive.
// GUI thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "platform/com/dispatch.h"

class QLabel;
class QMenu;
class QVBoxLayout;

namespace qdx::framer::standin {

class FramerControl;

class FramerWindow : public QWidget {
 public:
  FramerWindow(ComPtr<FramerControl> control, QWidget* parent);
  ~FramerWindow() override;

  // Shows the document's view in place of the one shown; null shows none.
  void showDocument(IDispatch* document);
  void showTitle(bool shown, const std::u16string& caption);
  // The menu of message 33071 (object name "FramerMenu"), popped up under the title.
  QMenu* popupMenu();
  // The document's core and custom properties in a read-only dialog.
  void showProperties();

 private:
  void sendKeys(int keys);
  void setViewType(int type);

  ComPtr<FramerControl> m_control;
  QLabel* m_title = nullptr;
  QVBoxLayout* m_layout = nullptr;
  QWidget* m_area = nullptr;
  QPointer<QWidget> m_view;
  QPointer<QMenu> m_menu;
};

}  // namespace qdx::framer::standin
