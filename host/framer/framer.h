// The document-framer control of the host: an ActiveX-style control that holds one
// Word document in a window of its caller. It makes its own "Word.Application",
// opens the file there and shows the document's view inside its window (the
// document's IInPlaceWidget); its window's menu (message 33071) offers editing,
// formatting, the view type and the file commands the caller left enabled, each
// announced through OnFileCommand first. Its ids and DISPIDs are the contract of
// ui/framework/framer_control.h. One apartment thread (the GUI thread).
#pragma once

#include <QPointer>
#include <array>
#include <string>

#include "platform/com/connection.h"
#include "platform/com/inplace_widget.h"
#include "platform/com/server/automation.h"
#include "platform/com/variant.h"
#include "ui/framework/framer_control.h"

namespace qdx::framer::standin {

inline constexpr GUID LIBID_QDXFramer = makeGuid("{7E0B01E4-5A3F-4217-B7B9-89F374F49AAA}");
inline constexpr char16_t kProgId[] = u"QDXFramer.FramerControl";
// The window class of the control's window, and the message that pops up its menu.
inline constexpr char16_t kWindowClass[] = u"QDXFramer";
inline constexpr UINT kShowMenuMessage = 33071;

struct IFramerControl : IDispatch {
  static constexpr IID iid = IID__FramerControl;
};

// The file commands by their numbers; the control has Save, Print and Properties.
enum FileCommand : int {
  kNew = 0,
  kOpen = 1,
  kClose = 2,
  kSave = 3,
  kSaveAs = 4,
  kPrint = 5,
  kPageSetup = 6,
  kProperties = 7,
  kFileCommandCount = 8
};

const tlb::LibraryDef& framerTypeLibrary();

class FramerWindow;

class FramerControl final
    : public com::AutomationObject<FramerControl, IFramerControl, IConnectionPointContainer,
                                   IInPlaceWidget> {
 public:
  FramerControl();
  ~FramerControl();
  static const tlb::LibraryDef& typeLibrary() { return framerTypeLibrary(); }
  static const com::DispatchMap<FramerControl>& dispatchMap();

  HRESULT get_ActiveDocument(VARIANT* r);
  HRESULT Open(VARIANT document, VARIANT readOnly, VARIANT progId, VARIANT webUsername,
               VARIANT webPassword, VARIANT* r);
  HRESULT Save(VARIANT saveAsDocument, VARIANT overwriteExisting, VARIANT webUsername,
               VARIANT webPassword, VARIANT* r);
  HRESULT Close(VARIANT* r);
  HRESULT EnableFileCommand(VARIANT item, VARIANT enabled, VARIANT* r);
  HRESULT get_Caption(VARIANT* r);
  HRESULT put_Caption(VARIANT v);
  HRESULT get_Titlebar(VARIANT* r);
  HRESULT put_Titlebar(VARIANT v);
  HRESULT get_Toolbars(VARIANT* r);
  HRESULT put_Toolbars(VARIANT v);
  HRESULT get_ModalState(VARIANT* r);
  HRESULT put_ModalState(VARIANT v);
  HRESULT get_BorderStyle(VARIANT* r);
  HRESULT put_BorderStyle(VARIANT v);
  HRESULT get_BorderColor(VARIANT* r);
  HRESULT put_BorderColor(VARIANT v);
  HRESULT get_BackColor(VARIANT* r);
  HRESULT put_BackColor(VARIANT v);
  HRESULT get_ForeColor(VARIANT* r);
  HRESULT put_ForeColor(VARIANT v);
  HRESULT get_TitlebarColor(VARIANT* r);
  HRESULT put_TitlebarColor(VARIANT v);
  HRESULT get_TitlebarTextColor(VARIANT* r);
  HRESULT put_TitlebarTextColor(VARIANT v);

  // IInPlaceWidget: the control's window, registered as a platform window.
  HRESULT STDMETHODCALLTYPE CreateInPlaceWidget(QWidget* parent, QWidget** widget) override;

  // For the window.
  IDispatch* document() const { return m_document.get(); }
  bool commandEnabled(int item) const { return m_enabled[static_cast<std::size_t>(item)]; }
  const std::u16string& fileName() const { return m_file; }
  std::u16string caption() const { return m_caption; }
  bool titlebar() const { return m_titlebar; }
  // The window is going: nothing is shown in it any more.
  void windowClosed();
  // Announces a file command (OnFileCommand) and carries it out unless a sink
  // cancelled it; a failure is shown in an error box.
  void runFileCommand(int item);

 protected:
  std::u16string errorSource() const override { return kProgId; }

 private:
  void closeDocument();
  void showTitle();

  ComPtr<IDispatch> m_word;  // made at the first open, quit with the control
  ComPtr<IDispatch> m_document;
  std::u16string m_file;
  QPointer<FramerWindow> m_window;
  std::array<bool, kFileCommandCount> m_enabled{};
  std::u16string m_caption;
  bool m_titlebar = true, m_toolbars = true, m_modalState = false;
  LONG m_borderStyle = 1;
  LONG m_borderColor = 0, m_backColor = 0xFFFFFF, m_foreColor = 0, m_titlebarColor = 0x800000,
       m_titlebarTextColor = 0xFFFFFF;
};

}  // namespace qdx::framer::standin
