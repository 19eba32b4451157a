#include "platform/word/engine/export.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "platform/base/unicode.h"
#include "platform/word/engine/story.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& path) {
  throw WordError(err::kCannotSave, "Cannot save the file \"" + path.string() + "\": " + std::strerror(errno));
}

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
    for (const Relationship& r : package.relationships(mainPart))
      if (!r.external && r.type == rt::kImage) m_images[r.id] = Package::resolveTarget(mainPart, r.target);
  }

  std::string render(pugi::xml_node body) {
    m_out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n";
    block(body);
    m_out += "</body>\n</html>\n";
    return m_out;
  }

 private:
  void block(pugi::xml_node node) {
    for (pugi::xml_node c : node.children()) {
      if (isElement(c, "w:p")) {
        paragraph(c);
      } else if (isElement(c, "w:tbl")) {
        m_out += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n";
        for (pugi::xml_node tr : c.children("w:tr")) {
          m_out += "<tr>";
          for (pugi::xml_node tc : tr.children("w:tc")) {
            m_out += "<td>";
            block(tc);
            m_out += "</td>";
          }
          m_out += "</tr>\n";
        }
        m_out += "</table>\n";
      } else if (isElement(c, "w:sdt") || isElement(c, "w:sdtContent") || isElement(c, "w:customXml") ||
                 isElement(c, "w:ins")) {
        block(c);
      }
    }
  }

  void paragraph(pugi::xml_node p) {
    const std::string style = p.child("w:pPr").child("w:pStyle").attribute("w:val").value();
    std::string tag = "p";
    if (style.size() == 8 && style.compare(0, 7, "Heading") == 0 && style[7] >= '1' && style[7] <= '6')
      tag = "h" + style.substr(7);
    const std::string align = p.child("w:pPr").child("w:jc").attribute("w:val").value();
    m_out += "<" + tag;
    if (align == "center" || align == "right") m_out += " style=\"text-align:" + align + "\"";
    m_out += ">";
    const std::size_t before = m_out.size();
    m_open.clear();
    inlines(p);
    if (m_out.size() == before) m_out += "&nbsp;";
    m_out += "</" + tag + ">\n";
  }

  void inlines(pugi::xml_node node) {
    for (pugi::xml_node c : node.children()) {
      if (isElement(c, "w:r")) {
        run(c);
      } else if (isElement(c, "w:hyperlink") || isElement(c, "w:fldSimple") || isElement(c, "w:smartTag") ||
                 isElement(c, "w:ins") || isElement(c, "w:sdt") || isElement(c, "w:sdtContent") ||
                 isElement(c, "w:customXml")) {
        inlines(c);
      }
    }
  }

  void run(pugi::xml_node r) {
    pugi::xml_node rPr = r.child("w:rPr");
    std::string content;
    for (pugi::xml_node e : r.children()) {
      if (isElement(e, "w:fldChar")) {
        const std::string type = e.attribute("w:fldCharType").value();
        if (type == "begin") m_open.push_back(true);
        if (type == "separate" && !m_open.empty()) m_open.back() = false;
        if (type == "end" && !m_open.empty()) m_open.pop_back();
        continue;
      }
      bool hidden = false;
      for (bool inCode : m_open) hidden = hidden || inCode;
      if (hidden) continue;
      if (isElement(e, "w:t")) {
        appendEscaped(content, e.text().get());
      } else if (isElement(e, "w:tab")) {
        content += "&emsp;";
      } else if (isElement(e, "w:br") || isElement(e, "w:cr")) {
        content += "<br>";
      } else if (isElement(e, "w:drawing") || isElement(e, "w:pict")) {
        content += picture(e);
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
    pugi::xml_node blip = node.find_node([](pugi::xml_node n) {
      return isElement(n, "a:blip") || isElement(n, "v:imagedata");
    });
    if (!blip) return {};
    std::string id = blip.attribute("r:embed").value();
    if (id.empty()) id = blip.attribute("r:id").value();
    const auto found = m_images.find(id);
    if (found == m_images.end() || !m_package.has(found->second)) return {};
    // Only the part's own file name is used, so nothing lands outside the folder.
    const std::string file = std::filesystem::path(found->second).filename().string();
    if (file.empty() || file == "." || file == "..") return {};
    if (!m_written.count(file)) {
      std::filesystem::create_directories(m_folder);
      writeFileAtomically(m_folder / file, m_package.read(found->second));
      m_written[file] = true;
    }
    std::string img = "<img src=\"";
    appendEscaped(img, m_folderName + "/" + file);
    img += "\"";
    if (pugi::xml_node extent = node.find_node([](pugi::xml_node n) { return isElement(n, "wp:extent"); })) {
      // EMU to CSS pixels at 96 dpi.
      img += " width=\"" + std::to_string(extent.attribute("cx").as_llong() / 9525) + "\" height=\"" +
             std::to_string(extent.attribute("cy").as_llong() / 9525) + "\"";
    }
    return img + " alt=\"\">";
  }

  const Package& m_package;
  std::string m_mainPart, m_folderName, m_out;
  std::filesystem::path m_folder;
  std::map<std::string, std::string> m_images;
  std::map<std::string, bool> m_written;
  std::vector<bool> m_open;  // complex fields open in this paragraph: true while in their code
};

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
  auto dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) cannotWrite(path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      close(fd);
      unlink(temp.c_str());
      errno = saved;
      cannotWrite(path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    cannotWrite(path);
  }
}

std::string textFileBytes(Story& story) {
  std::u16string text;
  for (char16_t c : story.text()) {
    switch (c) {
      case u'\r':
      case u'\v':
      case u'\f': text += u"\r\n"; break;
      case u'\x1E': text += u'-'; break;
      default: text += c;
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
  writeFileAtomically(path, writer.render(body));
}

}  // namespace qdx::word
