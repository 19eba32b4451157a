#include "ui/templates/fields/xml_menus.h"

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/win/message_box.h"
#include "shared/merge_field_xml.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/text.h"
#include "ui/templates/fields/xml_elements.h"

namespace qdx {

namespace {

WideString stripLineBreaks(WideStringView text) {
  return WideRemoveChars(text, u"\r\n\t");
}

WideString nodeName(const pugi::xml_node& node) {
  switch (node.type()) {
    case pugi::node_pcdata:
      return u"#text";
    case pugi::node_cdata:
      return u"#cdata-section";
    case pugi::node_comment:
      return u"#comment";
    default:
      return utf8ToUtf16(node.name());
  }
}

void collectMenus(const pugi::xml_node& node, std::vector<pugi::xml_node>& menus) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) == "MENU") menus.push_back(child);
    collectMenus(child, menus);
  }
}

}  // namespace

TXMLMenus::TXMLMenus(QWidget* owner) : QMenu(owner) {
  setObjectName(QStringLiteral("XMLMenus"));
  LoadMenu();
}

TXMLMenus::~TXMLMenus() {
  ClearItems();
}

void TXMLMenus::SetFileName(WideStringView fileName) {
  m_fileName = fileName;
  LoadMenu();
}

std::vector<TXMLMenuItem*> TXMLMenus::Items() const {
  std::vector<TXMLMenuItem*> items;
  for (QAction* action : actions())
    if (auto* item = dynamic_cast<TXMLMenuItem*>(action)) items.push_back(item);
  return items;
}

void TXMLMenus::ClearItems() {
  // The menu owns its entries, loaded and appended alike: clearing frees them.
  clear();
}

void TXMLMenus::LoadMenu() {
  if (m_fileName.empty() || !WideFileExists(m_fileName)) return;
  ClearItems();
  const TXMLParseError error = LoadXMLFile(m_document, pathFromWide(m_fileName));
  if (error.ErrorCode != 0)
    throw EXMLParseException(
        utf8ToUtf16(kMenuParseError),
        {FormatArg(m_fileName), FormatArg(error.Reason), FormatArg(error.ErrorCode),
         FormatArg(error.SrcText), FormatArg(error.Line), FormatArg(error.LinePos)});
  const pugi::xml_node root = m_document.document_element();
  if (!root) {
    const WideString text = TranslateToWide("XML Menu data was not found.");
    MessageBoxW(nullptr, text.c_str(), u"", MB_OK);
    return;
  }
  std::vector<pugi::xml_node> menus;
  collectMenus(root, menus);
  for (const pugi::xml_node& menu : menus) {
    auto* item = new TXMLMenuItem(this);
    connect(item, &QAction::triggered, this, [this, item] {
      if (OnMenuClick) OnMenuClick(*item);
    });
    for (const pugi::xml_node& child : menu.children()) {
      const WideString name = nodeName(child);
      const WideString text = stripLineBreaks(mergexml::Text(child));
      item->NodeNames.push_back(name);
      item->NodeTexts.push_back(text);
      item->NodeXML.push_back(stripLineBreaks(mergexml::OuterXML(child)));
      if (WideCompareText(name, u"DISPLAYNAME") == 0) {
        if (text == kMenuSeparatorText) {
          item->setSeparator(true);
          item->setText(QStringLiteral("-"));
        } else {
          item->setText(tx(text));
        }
      } else if (WideCompareText(name, u"MERGEFIELDNAME") == 0) {
        item->MergeFieldName = text;
        // Scripts and tests find an entry by its field, as they find controls.
        item->setObjectName(QString::fromStdU16String(text));
      }
    }
    addAction(item);
  }
}

}  // namespace qdx
