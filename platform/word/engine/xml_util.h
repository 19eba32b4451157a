// Small helpers over pugixml for WordprocessingML parts: parsing with the
// options that keep every blank of the text, writing with the declaration Word
// writes, and the few element tests the engine repeats. Any thread.
#pragma once

#include <initializer_list>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace qdx::word {

// Parses a part; throws com::AutomationError (bad file) naming the part on malformed XML.
void parseXml(pugi::xml_document& doc, const std::string& xml, const std::string& partName);
// The part's bytes: the XML declaration Word writes, then the tree unindented.
std::string serializeXml(const pugi::xml_document& doc);
// One node's XML text without declaration.
std::string nodeXml(pugi::xml_node node);

bool isElement(pugi::xml_node node, const char* qualifiedName);
// The shape a run's child draws (w:drawing or w:pict): the child itself, or for
// alternate content the first choice that holds one, else the fallback's.
pugi::xml_node drawnShape(pugi::xml_node runChild);
// The text-box content (w:txbxContent) of a drawn shape, or null.
pugi::xml_node textBoxContent(pugi::xml_node shape);
// Removes characters that XML 1.0 cannot hold (control characters other than
// tab, line feed and carriage return); Word refuses files that contain them.
std::u16string xmlSafe(std::u16string_view text);

// The child of parent named name, added where the schema's sequence order
// (the names in order, name among them) puts it when there is none.
pugi::xml_node orderedChild(pugi::xml_node parent, const char* name,
                            std::initializer_list<const char*> order);
// The schema orders of the property elements the engine writes.
extern const std::initializer_list<const char*> kParagraphPropertyOrder;
extern const std::initializer_list<const char*> kRunPropertyOrder;
extern const std::initializer_list<const char*> kTablePropertyOrder;
extern const std::initializer_list<const char*> kCellPropertyOrder;

// Visits the nodes under root in document order without recursion, so that any
// depth of nesting a file holds is walked in constant stack: enter(n) says
// whether to go into n's children, and leave(n) follows the children of every
// node gone into. The tree must not change during the walk.
template <typename Enter, typename Leave>
void walkTree(pugi::xml_node root, Enter&& enter, Leave&& leave) {
  pugi::xml_node n = root.first_child();
  while (n) {
    if (enter(n)) {
      if (pugi::xml_node child = n.first_child()) {
        n = child;
        continue;
      }
      leave(n);
    }
    while (!n.next_sibling()) {
      n = n.parent();
      if (n == root) return;
      leave(n);
    }
    n = n.next_sibling();
  }
}

}  // namespace qdx::word
