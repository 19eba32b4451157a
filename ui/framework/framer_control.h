// QDXFramer_TLB: TFramerControl, the wrapper of the host's document-framer control in
// which the template editor and the preview show Word. The control is the host's: the
// wrapper calls what it serves under the class id below by DISPID through its
// dispatch interface `_FramerControl`, and hears its events through a sink it
// advises on the control. Apartment thread of the control (the GUI thread).
#pragma once

#include <functional>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/event_connection.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

class QWidget;

namespace qdx {

inline constexpr GUID CLSID_FramerControl = {
    0x4E49F7CA, 0x87A2, 0x4BB1, {0x80, 0x5E, 0x4F, 0x25, 0x83, 0x6E, 0xC1, 0x77}};
inline constexpr GUID IID__FramerControl = {
    0xD9D7AECC, 0x1927, 0x4A15, {0xB8, 0x10, 0x89, 0x36, 0xAD, 0xB9, 0x4A, 0x40}};
inline constexpr GUID DIID__FramerControlEvents = {
    0xCC5713EF, 0x69CE, 0x43FD, {0xA7, 0x15, 0xC7, 0x95, 0xB0, 0x1A, 0x43, 0xCF}};

// Members of `_FramerControl`. The properties' ids are the control's documented ones;
// the methods' are those of the host's type library, which its stand-in serves.
namespace framer {
inline constexpr DISPID Open = 0x00010004;
inline constexpr DISPID Save = 0x00010005;
inline constexpr DISPID Close = 0x00010006;
inline constexpr DISPID EnableFileCommand = 0x00010007;
inline constexpr DISPID ActiveDocument = 0x00010002;
inline constexpr DISPID Caption = 0x0001000A;
inline constexpr DISPID Titlebar = 0x0001000B;
inline constexpr DISPID Toolbars = 0x0001000C;
inline constexpr DISPID ModalState = 0x0001000D;
inline constexpr DISPID BorderStyle = -504;
inline constexpr DISPID BorderColor = -503;
inline constexpr DISPID BackColor = -501;
inline constexpr DISPID ForeColor = -513;
inline constexpr DISPID TitlebarColor = 0x00010010;
inline constexpr DISPID TitlebarTextColor = 0x00010011;
// Events.
inline constexpr DISPID OnFileCommand = 1;
inline constexpr DISPID OnDocumentOpened = 2;
inline constexpr DISPID OnDocumentClosed = 3;
}  // namespace framer

class EventSink;
struct DispatchEvent;

class TFramerControl {
 public:
  // Creates the host's control by its class id; EOleSysError when that fails.
  TFramerControl();
  // control: the created control's `_FramerControl`, kept for the wrapper's life.
  explicit TFramerControl(ComPtr<IDispatch> control);
  ~TFramerControl();
  TFramerControl(const TFramerControl&) = delete;
  TFramerControl& operator=(const TFramerControl&) = delete;

  // The control's events. OnFileCommand's handler sets cancel to stop the command.
  std::function<void(int item, bool& cancel)> OnFileCommand;
  std::function<void(const std::u16string& file, IDispatch* document)> OnDocumentOpened;
  std::function<void()> OnDocumentClosed;

  // The control's window, made as a child of parent (the control shows itself
  // in place); EOleSysError when the control cannot.
  QWidget* Widget(QWidget* parent);

  void OpenDocument(const Variant& document);
  void OpenDocumentReadOnly(const Variant& document, const Variant& readOnly);
  // The merge preview passes true and "Word.Document".
  void OpenDocumentAs(const Variant& document, const Variant& readOnly, const Variant& progId);
  void SaveDocument();
  void CloseDocument();
  void EnableCommand(int command, int enabled);
  // The open document's automation object; none when no document is open.
  ComPtr<IDispatch> ActiveDocument();

  bool Titlebar();
  void SetTitlebar(bool value);
  bool Toolbars();
  void SetToolbars(bool value);
  int BorderStyle();
  void SetBorderStyle(int value);
  std::u16string Caption();
  void SetCaption(const std::u16string& value);

  IDispatch* Control() const { return m_control.get(); }

 private:
  Variant get(DISPID member, VARTYPE type);
  void put(DISPID member, Variant value);
  void advise();
  HRESULT handleEvent(const DispatchEvent& event);

  ComPtr<IDispatch> m_control;
  ComPtr<EventSink> m_sink;
  EventConnection m_advice;  // m_sink on the control's events
};

}  // namespace qdx
