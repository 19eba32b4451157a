// The merge program's renderer: a compiled part written out for one record or
// a range of records, values escaped into runs, blank lines dropped, sections
// and header copies per record.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/base/unicode.h"
#include "platform/word/engine/data_source.h"
#include "platform/word/engine/merge.h"
#include "platform/word/engine/merge_part.h"
#include "platform/word/engine/word_error.h"

namespace qdx::word {

namespace {

constexpr std::size_t kStreamChunk = 256 * 1024;

// Appends value as run content: text escaped, tabs and line breaks as their
// elements, characters XML cannot hold dropped.
void appendRunContent(std::string& out, std::string_view value) {
  bool plain = true;
  for (unsigned char c : value)
    if (c < 0x20 || c == '&' || c == '<' || c == '>') {
      plain = false;
      break;
    }
  if (plain) {
    out += "<w:t xml:space=\"preserve\">";
    out += value;
    out += "</w:t>";
    return;
  }
  bool open = false;
  auto openText = [&] {
    if (!open) out += "<w:t xml:space=\"preserve\">";
    open = true;
  };
  auto closeText = [&] {
    if (open) out += "</w:t>";
    open = false;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\t':
        closeText();
        out += "<w:tab/>";
        break;
      case '\r':
        if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        [[fallthrough]];
      case '\n':
      case '\v':
        closeText();
        out += "<w:br/>";
        break;
      case '&':
        openText();
        out += "&amp;";
        break;
      case '<':
        openText();
        out += "&lt;";
        break;
      case '>':
        openText();
        out += "&gt;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) {
          openText();
          out.push_back(c);
        }
    }
  }
  closeText();
}

// The k-th (from 0) positive value that taken (sorted) does not hold.
long freeValue(const std::vector<long>& taken, long k) {
  long value = k + 1;
  for (;;) {
    const long below = std::upper_bound(taken.begin(), taken.end(), value) - taken.begin();
    if (k + 1 + below == value) return value;
    value = k + 1 + below;
  }
}

}  // namespace

void MergeProgram::renderRange(std::string& out, const Part& part, std::size_t from, std::size_t to,
                               const std::vector<std::string>& values, const Record& record,
                               const std::string* middle, bool suppress) const {
  using K = Part::OpKind;
  // A blank-line condition holds when every merge field of its paragraph is empty.
  auto blank = [&](const Part::Cond& cond) {
    return std::all_of(cond.slots.begin(), cond.slots.end(), [&](int s) {
      return values[static_cast<std::size_t>(part.slots[static_cast<std::size_t>(s)].column)]
          .empty();
    });
  };
  // Whether the paragraphs ending the record from tailConds[from] on all go.
  auto tailGone = [&](std::size_t from) {
    for (std::size_t k = from; k < part.tailConds.size(); ++k)
      if (!blank(part.conds[part.tailConds[k]])) return false;
    return true;
  };
  for (std::size_t i = from; i < to; ++i) {
    const Part::Op& op = part.ops[i];
    switch (op.kind) {
      case K::Literal:
        out.append(part.text, op.a, op.b);
        break;
      case K::Slot: {
        const Part::Slot& slot = part.slots[op.a];
        const std::string& value = values[static_cast<std::size_t>(slot.column)];
        if (value.empty()) break;
        out += slot.runOpen;
        if (slot.formatted)
          appendRunContent(out,
                           utf16ToUtf8(applyMergeFormat(slot.instruction, utf8ToUtf16(value))));
        else
          appendRunContent(out, value);
        out += "</w:r>";
        break;
      }
      case K::If: {
        const Part::IfField& field = part.ifs[op.a];
        const std::u16string result = ifResult(part, op.a, values);
        if (result.empty()) break;
        out += field.runOpen;
        if (field.paragraphBreak.empty()) {
          appendRunContent(out, utf16ToUtf8(result));
        } else {
          std::size_t from = 0;
          for (std::size_t mark; (mark = result.find(u'\r', from)) != std::u16string::npos;
               from = mark + 1) {
            appendRunContent(out, utf16ToUtf8(result.substr(from, mark - from)));
            out += field.paragraphBreak;
          }
          appendRunContent(out, utf16ToUtf8(result.substr(from)));
        }
        out += "</w:r>";
        break;
      }
      case K::CondBegin: {
        if (!suppress || !blank(part.conds[op.a])) break;
        // The record's last lines all go and no paragraph before them can
        // take the section break: it gets a paragraph of its own.
        if (middle && part.conds[op.a].hasSect && !part.tailHead && tailGone(0))
          out += "<w:p><w:pPr>" + *middle + "</w:pPr></w:p>";
        i = part.conds[op.a].endOp;
        break;
      }
      case K::SectIfRestGone:
        if (middle && suppress && tailGone(op.a))
          out += op.b ? "<w:pPr>" + *middle + "</w:pPr>" : *middle;
        break;
      case K::Id:
        appendId(out, part, op.a, record);
        break;
      case K::EmptyRefs:
        if (record.ordinal > 0) out += m_emptyRefs;
        break;
      case K::SectInPPr:
        if (middle) out += *middle;
        break;
      case K::SectPara:
        if (middle) out += "<w:p><w:pPr>" + *middle + "</w:pPr></w:p>";
        break;
      case K::FirstOnlyBegin:
        if (record.ordinal > 0) i = op.a;
        break;
      case K::FirstOnlyEnd:
      case K::CondEnd:
      case K::RecordsBegin:
      case K::RecordsEnd:
        break;
    }
  }
}

std::u16string MergeProgram::ifResult(const Part& part, std::size_t index,
                                      const std::vector<std::string>& values) const {
  const Part::IfField& field = part.ifs[index];
  std::vector<IfCodePiece> code;
  for (const Part::IfField::Piece& piece : field.code) {
    if (piece.nestedIf >= 0) {
      code.push_back({ifResult(part, static_cast<std::size_t>(piece.nestedIf), values), true});
    } else if (piece.slot < 0) {
      code.push_back({piece.text, piece.slot == -2});
    } else {
      const Part::Slot& slot = part.slots[static_cast<std::size_t>(piece.slot)];
      std::u16string value = utf8ToUtf16(values[static_cast<std::size_t>(slot.column)]);
      if (slot.formatted) value = applyMergeFormat(slot.instruction, std::move(value));
      code.push_back({std::move(value), true});
    }
  }
  std::u16string result;
  if (!evaluateIfField(code, result)) result = field.cached;
  return result;
}

void MergeProgram::appendId(std::string& out, const Part& part, std::size_t index,
                            const Record& record) const {
  const Part::Id& id = part.ids[index];
  if (id.space == IdSpace::HeaderFooter) {
    const Part& other = *m_others[static_cast<std::size_t>(id.value)];
    out += record.ordinal == 0 ? other.relId : copyRelId(other, record.number);
    return;
  }
  const auto s = static_cast<std::size_t>(id.space);
  const bool hex = id.space == IdSpace::ParaId || id.space == IdSpace::TextId;
  long value = id.value;
  if (record.ordinal > 0) {
    // A later record's ids follow the template's highest, in the same order;
    // paragraph ids, which must stay below 0x80000000, take the free values
    // from the lowest up instead.
    const long k = (record.ordinal - 1) * m_idCount[s] + id.rank;
    value = hex ? freeValue(m_taken[s], k) : m_maxId[s] + 1 + k;
  }
  if (id.vmlKind) {
    out += "_x0000_";
    out += id.vmlKind;
  }
  char digits[24];
  if (hex) {
    std::snprintf(digits, sizeof digits, "%08lX", value);
    out += digits;
    return;
  }
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void MergeProgram::seekOrFail(DataSource& source, long n) {
  if (!source.seek(n))
    throw com::AutomationError(err::kDataSource,
                               "The data source has no record " + std::to_string(n) + ".");
}

std::string MergeProgram::sectionFor(const std::string& sect, long record, long first) const {
  if (record == first || m_others.empty()) return sect;
  // Later sections show their own copies of the headers and footers.
  std::string out = sect;
  for (const auto& other : m_others) {
    const std::string from = "r:id=\"" + other->relId + "\"";
    const std::string to = "r:id=\"" + copyRelId(*other, record) + "\"";
    for (std::size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  }
  return out;
}

std::string MergeProgram::copyRelId(const Part& part, long record) {
  return part.relId + "q" + std::to_string(record);
}

std::string MergeProgram::copyName(const Part& part, long record) {
  const auto dot = part.name.rfind('.');
  return part.name.substr(0, dot) + "q" + std::to_string(record) + part.name.substr(dot);
}

std::string MergeProgram::renderMain(DataSource& source, long first, long last, bool suppress,
                                     zip::ZipWriter* zip, const RecordHook& perRecord) {
  const Part& p = *m_main;
  std::string out;
  std::string& buf = zip ? m_scratch : out;
  buf.clear();
  seekOrFail(source, first);
  renderRange(buf, p, 0, p.recordsBegin, source.values(), Record{first, 0}, nullptr, false);
  for (long n = first; n <= last; ++n) {
    if (n != first) seekOrFail(source, n);
    const std::string sect = n != last ? sectionFor(m_sectMiddle, n, first) : std::string();
    renderRange(buf, p, p.recordsBegin, p.recordsEnd, source.values(), Record{n, n - first},
                n != last ? &sect : nullptr, suppress);
    if (perRecord) perRecord(n, source.values());
    if (zip && buf.size() >= kStreamChunk) {
      zip->writeStream(buf);
      buf.clear();
    }
  }
  buf += sectionFor(last > first ? m_sectMiddle : m_sectFinal, last, first);
  renderRange(buf, p, p.recordsEnd, p.ops.size(), source.values(), Record{last, last - first},
              nullptr, false);
  if (zip) {
    zip->writeStream(buf);
    buf.clear();
  }
  return out;
}

std::string MergeProgram::renderNotes(const Part& part, DataSource& source, long first, long last,
                                      bool suppress) {
  std::string out;
  seekOrFail(source, first);
  renderRange(out, part, 0, part.recordsBegin, source.values(), Record{first, 0}, nullptr,
              suppress);
  for (long n = first; n <= last; ++n) {
    if (n != first) seekOrFail(source, n);
    renderRange(out, part, part.recordsBegin, part.recordsEnd, source.values(),
                Record{n, n - first}, nullptr, suppress);
  }
  renderRange(out, part, part.recordsEnd, part.ops.size(), source.values(),
              Record{last, last - first}, nullptr, suppress);
  return out;
}

std::vector<std::pair<std::string, std::string>> MergeProgram::headerCopies(
    const std::vector<std::string>& values, long record, long first, bool suppress) {
  std::vector<std::pair<std::string, std::string>> parts;
  for (const auto& other : m_others) {
    std::string xml;
    renderRange(xml, *other, 0, other->ops.size(), values, Record{record, record - first}, nullptr,
                suppress);
    parts.emplace_back(copyName(*other, record), std::move(xml));
  }
  return parts;
}

std::pair<std::string, std::string> MergeProgram::copiesRelsAndTypes(long first, long last) const {
  const std::string relsName = Package::relsPartName(m_mainPart);
  std::string rels = m_package.read(relsName), types = m_package.read("[Content_Types].xml");
  std::string moreRels, moreTypes;
  for (long k = first + 1; k <= last; ++k)
    for (const auto& other : m_others) {
      const std::string name = copyName(*other, k);
      for (const Relationship& r : m_package.relationships(m_mainPart))
        if (r.id == other->relId) {
          moreRels += "<Relationship Id=\"" + copyRelId(*other, k) + "\" Type=\"" + r.type +
                      "\" Target=\"/" + name + "\"/>";
        }
      moreTypes += "<Override PartName=\"/" + name + "\" ContentType=\"" +
                   m_package.contentType(other->name) + "\"/>";
    }
  for (const EmptyPart& p : m_emptyParts) {
    moreRels += "<Relationship Id=\"" + p.relId + "\" Type=\"" + p.relType + "\" Target=\"/" +
                p.name + "\"/>";
    moreTypes += "<Override PartName=\"/" + p.name + "\" ContentType=\"" + p.contentType + "\"/>";
  }
  rels.insert(rels.rfind("</Relationships>"), moreRels);
  types.insert(types.rfind("</Types>"), moreTypes);
  return {std::move(rels), std::move(types)};
}

}  // namespace qdx::word
