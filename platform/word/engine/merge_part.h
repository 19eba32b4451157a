// The compiled form of one part of a merge template, shared by the merge
// program's compiler and its renderer: the part's XML written once, cut into
// literals and operations (slots for values, blank-line conditions, where the
// body and its sections begin and end). Internal to the merge program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/word/engine/fields.h"
#include "platform/word/engine/merge.h"

namespace qdx::word {

struct MergeProgram::Part {
  // Main: the document body, one copy per record between its records markers.
  // HeaderFooter: one copy (a part of its own) per record. Notes: footnotes,
  // endnotes or comments, each record's notes between the records markers.
  enum class Kind : std::uint8_t { Main, HeaderFooter, Notes };
  enum class OpKind : std::uint8_t {
    Literal,
    Slot,
    CondBegin,
    CondEnd,
    RecordsBegin,
    RecordsEnd,
    SectInPPr,
    SectPara,
    If,
    Id,
    EmptyRefs,
    FirstOnlyBegin,  // a: the index of its FirstOnlyEnd
    FirstOnlyEnd,
    SectIfRestGone  // a: the first of tailConds after this paragraph; b: in a new w:pPr
  };
  struct Op {
    OpKind kind;
    std::size_t a = 0, b = 0;  // literal: offset and length; others: index
  };
  // An id that must differ between records: its value in the template, and
  // its rank among the distinct values of its space (set once all parts are
  // compiled). Header and footer references carry their part's index.
  struct Id {
    IdSpace space;
    long value;
    long rank = 0;
    char vmlKind = 0;  // a VML id's letter ("_x0000_s"): s for shapes, i for inline ones
  };
  struct Slot {
    int column;
    MergeFieldInstruction instruction;
    bool formatted;  // the value needs its switches applied
    std::string runOpen;
  };
  // An IF field, evaluated per record; its merge fields are slots that no op
  // writes.
  struct IfField {
    struct Piece {
      std::u16string text;
      int slot = -1;      // a nested merge field's value instead of the text; -2: the text is
                          // another nested field's result
      int nestedIf = -1;  // a nested IF field (its index), evaluated first
    };
    std::vector<Piece> code;
    std::u16string cached;  // the template's result, kept when the code is no comparison
    std::string runOpen;
    // For a field over several paragraphs, what a paragraph mark ("\r") of its
    // result writes: the run and paragraph closed, the next one opened.
    std::string paragraphBreak;
  };
  struct Cond {
    std::vector<int> slots;
    std::size_t endOp = 0;
    bool hasSect = false;
  };
  Kind kind = Kind::Main;
  std::string name;
  std::string relId;  // headers and footers: the main part's relationship to them
  std::string text;
  std::vector<Op> ops;
  std::vector<Slot> slots;
  std::vector<Cond> conds;
  std::vector<IfField> ifs;
  std::vector<Id> ids;
  std::size_t recordsBegin = 0, recordsEnd = 0;  // op range written once per record
  // The blank-line conditions of the paragraphs that end a record, in order,
  // and whether a paragraph before them can take the section break when they
  // all go (a table cannot).
  std::vector<std::size_t> tailConds;
  bool tailHead = false;
};

}  // namespace qdx::word
