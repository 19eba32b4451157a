// TXMLMenus: the drop-down menu of ready-made merge fields, read from a menu file
// (a MENUS root with one MENU element per entry: DISPLAYNAME, MERGEFIELDNAME and the
// QDXMergeField element). Each entry keeps its element's children as names, texts
// and XML so a click can insert the field. Captions keep their "&" as written. GUI
// thread only.
#pragma once

#include <QAction>
#include <QMenu>
#include <functional>
#include <pugixml.hpp>
#include <vector>

#include "platform/base/types.h"
#include "shared/wide_exception.h"

namespace qdx {

// Wide: the message names the menu file and quotes its text, in any script.
class EXMLParseException : public EWideException {
 public:
  using EWideException::EWideException;
};

inline constexpr char16_t kMenuSeparatorText[] = u"-- separator --";
inline constexpr char kMenuParseError[] =
    "The menu xml file %s failed to load: reason=%s; errorCode=%d; srcText=%s; line=%d; "
    "linepos=%d";

class TXMLMenuItem : public QAction {
 public:
  explicit TXMLMenuItem(QObject* owner) : QAction(owner) {}
  // One line per child node of the MENU element, in document order; CR, LF and TAB
  // removed from texts and XML.
  std::vector<WideString> NodeNames;
  std::vector<WideString> NodeTexts;
  std::vector<WideString> NodeXML;
  WideString MergeFieldName;
};

class TXMLMenus : public QMenu {
 public:
  explicit TXMLMenus(QWidget* owner = nullptr);
  ~TXMLMenus() override;

  const WideString& FileName() const { return m_fileName; }
  // Reloads the menu.
  void SetFileName(WideStringView fileName);
  std::function<void(TXMLMenuItem&)> OnMenuClick;

  // Only when FileName names an existing file; EXMLParseException when it does not
  // parse.
  void LoadMenu();
  // Frees every entry, loaded or appended.
  void ClearItems();
  std::vector<TXMLMenuItem*> Items() const;

 private:
  WideString m_fileName;
  pugi::xml_document m_document;
};

}  // namespace qdx
