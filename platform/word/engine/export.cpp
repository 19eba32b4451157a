#include "platform/word/engine/export.h"

#include <map>
#include <set>

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/base/xml_escape.h"
#include "platform/word/engine/save_policy.h"
#include "platform/word/engine/story.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

bool isOn(pugi::xml_node rPr, const char* name) {
  pugi::xml_node n = rPr.child(name);
  if (!n) return false;
  const std::string v = n.attribute("w:val").value();
  return v.empty() || (v != "0" && v != "false" && v != "none");
}

// Renders the body as HTML; pictures go to the companion folder on demand.
class HtmlWriter {
 public:
  HtmlWriter(const std::filesystem::path& path, const Package& package, const std::string& mainPart)
      : m_package(package), m_mainPart(mainPart) {
    m_folderName = path.stem().string() + "_files";
    m_folder = path.parent_path() / m_folderName;
    for (const Relationship& r : package.relationships(mainPart)) {
      if (!r.external && r.type == rt::kImage)
        m_images[r.id] = Package::resolveTarget(mainPart, r.target);
      if (r.type == rt::kHyperlink) m_links[r.id] = r.target;
    }
  }

  std::string render(pugi::xml_node body) {
    m_out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n";
    walkTree(
        body, [this](pugi::xml_node c) { return enter(c); },
        [this](pugi::xml_node c) { leave(c); });
    m_out += "</body>\n</html>\n";
    return m_out;
  }

 private:
  // Outside a paragraph: paragraphs, tables (rows, cells) and block containers;
  // inside one: runs and inline containers.
  bool enter(pugi::xml_node c) {
    if (m_para) {
      if (isElement(c, "w:r")) {
        run(c);
        return false;
      }
      if (isElement(c, "w:hyperlink")) {
        beginLink(c);
        return true;
      }
      return isElement(c, "w:fldSimple") || isElement(c, "w:smartTag") || isElement(c, "w:ins") ||
             isElement(c, "w:sdt") || isElement(c, "w:sdtContent") || isElement(c, "w:customXml");
    }
    const pugi::xml_node parent = c.parent();
    if (isElement(parent, "w:tbl")) {
      if (!isElement(c, "w:tr")) return false;
      m_out += "<tr>";
      return true;
    }
    if (isElement(parent, "w:tr")) {
      if (!isElement(c, "w:tc")) return false;
      m_out += "<td>";
      return true;
    }
    if (isElement(c, "w:p")) {
      beginParagraph(c);
      return true;
    }
    if (isElement(c, "w:tbl")) {
      m_out += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n";
      return true;
    }
    return isElement(c, "w:sdt") || isElement(c, "w:sdtContent") || isElement(c, "w:customXml") ||
           isElement(c, "w:ins");
  }

  void leave(pugi::xml_node c) {
    if (c == m_para) {
      if (m_out.size() == m_paraStart) m_out += "&nbsp;";
      for (; m_openLinks > 0; --m_openLinks) m_out += "</a>";
      m_out += "</" + m_paraTag + ">" + (m_inTextBox ? "" : "\n");
      m_para = pugi::xml_node();
    } else if (m_para) {
      if (isElement(c, "w:hyperlink") && !m_linkOpened.empty()) {
        if (m_linkOpened.back() && m_openLinks > 0) {
          m_out += "</a>";
          --m_openLinks;
        }
        m_linkOpened.pop_back();
      }
    } else {
      if (isElement(c, "w:tc"))
        m_out += "</td>";
      else if (isElement(c, "w:tr"))
        m_out += "</tr>\n";
      else if (isElement(c, "w:tbl"))
        m_out += "</table>\n";
    }
  }

  void beginParagraph(pugi::xml_node p) {
    const std::string style = p.child("w:pPr").child("w:pStyle").attribute("w:val").value();
    m_paraTag = "p";
    if (style.size() == 8 && style.compare(0, 7, "Heading") == 0 && style[7] >= '1' &&
        style[7] <= '6')
      m_paraTag = "h" + style.substr(7);
    // A text box stands inside a paragraph, where only inline elements may.
    if (m_inTextBox) m_paraTag = "span";
    std::string css = m_inTextBox ? "display:block" : "";
    const std::string align = p.child("w:pPr").child("w:jc").attribute("w:val").value();
    if (align == "center" || align == "right")
      css += (css.empty() ? "" : ";") + std::string("text-align:") + align;
    m_out += "<" + m_paraTag;
    if (!css.empty()) m_out += " style=\"" + css + "\"";
    m_out += ">";
    m_paraStart = m_out.size();
    m_open.clear();
    m_linkOpened.clear();
    m_openLinks = 0;
    m_para = p;
  }

  // A hyperlink's target: its relationship's, or a place in the document.
  void beginLink(pugi::xml_node link) {
    std::string href;
    if (const auto found = m_links.find(link.attribute("r:id").value()); found != m_links.end())
      href = found->second;
    else if (const char* anchor = link.attribute("w:anchor").value(); *anchor)
      href = std::string("#") + anchor;
    // Links do not nest in HTML; an inner one keeps its text only.
    const bool opened = !href.empty() && m_openLinks == 0;
    if (opened) {
      m_out += "<a href=\"";
      appendXmlEscaped<char>(m_out, href);
      m_out += "\">";
      ++m_openLinks;
    }
    m_linkOpened.push_back(opened);
  }

  // The text box's paragraphs, written inline where it is anchored; a text box
  // holds no text box of its own.
  std::string textBox(pugi::xml_node content) {
    if (m_inTextBox) return {};
    std::string outer;
    outer.swap(m_out);
    const pugi::xml_node para = m_para;
    const std::string tag = m_paraTag;
    const std::size_t start = m_paraStart;
    std::vector<Open> open;
    std::vector<bool> linkOpened;
    open.swap(m_open);
    linkOpened.swap(m_linkOpened);
    const int openLinks = m_openLinks;
    m_para = pugi::xml_node();
    m_inTextBox = true;
    walkTree(
        content, [this](pugi::xml_node c) { return enter(c); },
        [this](pugi::xml_node c) { leave(c); });
    m_inTextBox = false;
    std::string box = "<span class=\"textbox\">" + m_out + "</span>";
    m_out.swap(outer);
    m_para = para;
    m_paraTag = tag;
    m_paraStart = start;
    m_open.swap(open);
    m_linkOpened.swap(linkOpened);
    m_openLinks = openLinks;
    return box;
  }

  void run(pugi::xml_node r) {
    pugi::xml_node rPr = r.child("w:rPr");
    std::string content;
    for (pugi::xml_node e : r.children()) {
      if (isElement(e, "w:fldChar")) {
        const std::string type = e.attribute("w:fldCharType").value();
        const int below = m_open.empty() ? 0 : m_open.back().inCodeCount;
        if (type == "begin") m_open.push_back({true, below + 1});
        if (type == "separate" && !m_open.empty() && m_open.back().inCode)
          m_open.back() = {false, below - 1};
        if (type == "end" && !m_open.empty()) m_open.pop_back();
        continue;
      }
      if (!m_open.empty() && m_open.back().inCodeCount > 0) continue;
      if (isElement(e, "w:t")) {
        appendXmlEscaped<char>(content, e.text().get());
      } else if (isElement(e, "w:tab")) {
        content += "&emsp;";
      } else if (isElement(e, "w:br") || isElement(e, "w:cr")) {
        content += "<br>";
      } else if (pugi::xml_node shape = drawnShape(e)) {
        content += picture(shape);
        if (pugi::xml_node box = textBoxContent(shape)) content += textBox(box);
      }
    }
    if (content.empty()) return;
    std::string open, close;
    for (auto [name, tag] : {std::pair{"w:b", "b"}, {"w:i", "i"}, {"w:u", "u"}})
      if (isOn(rPr, name)) {
        open += std::string("<") + tag + ">";
        close = std::string("</") + tag + ">" + close;
      }
    m_out += open + content + close;
  }

  std::string picture(pugi::xml_node node) {
    pugi::xml_node blip = node.find_node(
        [](pugi::xml_node n) { return isElement(n, "a:blip") || isElement(n, "v:imagedata"); });
    if (!blip) return {};
    std::string id = blip.attribute("r:embed").value();
    if (id.empty()) id = blip.attribute("r:id").value();
    const auto found = m_images.find(id);
    if (found == m_images.end() || !m_package.has(found->second)) return {};
    const std::string file = pictureFile(found->second);
    if (file.empty()) return {};
    std::string img = "<img src=\"";
    appendXmlEscaped<char>(img, m_folderName + "/" + file);
    img += "\"";
    if (pugi::xml_node extent =
            node.find_node([](pugi::xml_node n) { return isElement(n, "wp:extent"); })) {
      // EMU to CSS pixels at 96 dpi.
      img += " width=\"" + std::to_string(extent.attribute("cx").as_llong() / 9525) +
             "\" height=\"" + std::to_string(extent.attribute("cy").as_llong() / 9525) + "\"";
    }
    return img + " alt=\"\">";
  }

  // The picture's file in the companion folder, written on first use. Only the
  // part's own file name is used, so nothing lands outside the folder; pictures
  // of the same name from different folders get a number each.
  std::string pictureFile(const std::string& part) {
    const std::string key = UpperCase(part);  // part names ignore ASCII case
    if (const auto known = m_files.find(key); known != m_files.end()) return known->second;
    const std::filesystem::path name = std::filesystem::path(part).filename();
    std::string file = name.string();
    if (file.empty() || file == "." || file == "..") return {};
    for (int n = 2; !m_usedFiles.insert(UpperCase(file)).second; ++n)
      file = name.stem().string() + "_" + std::to_string(n) + name.extension().string();
    std::filesystem::create_directories(m_folder);
    writeSavedFile(m_folder / file, m_package.read(part));
    m_files[key] = file;
    return file;
  }

  const Package& m_package;
  std::string m_mainPart, m_folderName, m_out;
  std::filesystem::path m_folder;
  std::map<std::string, std::string> m_images;
  std::map<std::string, std::string> m_links;  // hyperlink relationship id to target
  std::map<std::string, std::string> m_files;  // part (upper case) to its file
  std::set<std::string> m_usedFiles;           // file names given, upper case
  // Complex fields open in this paragraph: whether each is in its code, and how many
  // are, it and those it is open in (read off the innermost, however deep the nesting).
  struct Open {
    bool inCode;
    int inCodeCount;
  };
  std::vector<Open> m_open;
  pugi::xml_node m_para;  // the paragraph being written
  std::string m_paraTag;
  std::size_t m_paraStart = 0;
  std::vector<bool> m_linkOpened;  // hyperlinks entered in this paragraph: whether each wrote <a>
  int m_openLinks = 0;
  bool m_inTextBox = false;
};

}  // namespace

std::string textFileBytes(Story& story) {
  std::u16string text;
  for (char16_t c : story.text()) {
    switch (c) {
      case u'\r':
      case u'\v':
      case u'\f':
        text += u"\r\n";
        break;
      case u'\x1E':
        text += u'-';
        break;
      default:
        text += c;
    }
  }
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

void writeHtml(const std::filesystem::path& path, pugi::xml_node body, const Package& package,
               const std::string& mainPart) {
  HtmlWriter writer(path, package, mainPart);
  writeSavedFile(path, writer.render(body));
}

}  // namespace qdx::word
