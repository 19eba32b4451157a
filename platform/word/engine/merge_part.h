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
  enum class OpKind : std::uint8_t {
    Literal,
    Slot,
    CondBegin,
    CondEnd,
    BodyBegin,
    FinalSect,
    SectInPPr,
    SectPara,
    If
  };
  struct Op {
    OpKind kind;
    std::size_t a = 0, b = 0;  // literal: offset and length; slot and conditions: index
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
      int slot = -1;  // a nested merge field's value instead of the text; -2: the text is
                      // another nested field's result
    };
    std::vector<Piece> code;
    std::u16string cached;  // the template's result, kept when the code is no comparison
    std::string runOpen;
  };
  struct Cond {
    std::vector<int> slots;
    std::size_t endOp = 0;
    bool hasSect = false;
  };
  std::string name;
  std::string relId;  // headers and footers: the main part's relationship to them
  std::string text;
  std::vector<Op> ops;
  std::vector<Slot> slots;
  std::vector<Cond> conds;
  std::vector<IfField> ifs;
  std::size_t bodyBegin = 0, bodyEnd = 0;  // op range of the body (main part)
};

}  // namespace qdx::word
