// Word fields in a WordprocessingML tree, in both forms Word writes: the simple
// field (<w:fldSimple w:instr="...">) and the complex field (fldChar begin, the
// instruction text in any number of runs, fldChar separate, the result runs,
// fldChar end). Reading joins the instruction runs; writing puts one clean run
// back. Also the reading of a MERGEFIELD instruction. One thread per tree.
#pragma once

#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace qdx::word {

struct FieldNodes {
  pugi::xml_node simple;                // w:fldSimple, for a simple field
  pugi::xml_node begin, separate, end;  // w:fldChar elements, for a complex field
  int depth = 0;                        // 0 for a field not inside another one's code or result

  bool isSimple() const { return !simple.empty(); }
  // The node that identifies the field as long as it exists.
  pugi::xml_node key() const { return isSimple() ? simple : begin; }
};

// Every field under root in document order of its start. Text boxes are a story
// of their own in Word: with mainStoryOnly their fields are left out, and so is
// the fallback copy of alternate content (it repeats the choice).
std::vector<FieldNodes> scanFields(pugi::xml_node root, bool mainStoryOnly);

std::u16string fieldCode(const FieldNodes& field);
void setFieldCode(const FieldNodes& field, std::u16string_view code);
// Replaces the field's result by one run holding text (the field keeps its code).
void setFieldResult(FieldNodes& field, std::u16string_view text);
// Removes the field: code, result and markers.
void deleteField(const FieldNodes& field);

// Word's field type number (wdFieldType) for an instruction; -1 when unknown.
int fieldTypeOf(std::u16string_view code);
inline constexpr int kFieldMergeField = 59;
inline constexpr int kFieldIf = 7;

// A MERGEFIELD instruction: the field name and the switches Word applies.
struct MergeFieldInstruction {
  std::u16string name;
  std::u16string textBefore;     // \b
  std::u16string textAfter;      // \f
  std::u16string caseFormat;     // \* Upper, Lower, FirstCap, Caps (MERGEFORMAT and others ignored)
  std::u16string numberPicture;  // \#
  std::u16string datePicture;    // \@

  bool formatsValue() const {
    return !textBefore.empty() || !textAfter.empty() || !caseFormat.empty() ||
           !numberPicture.empty() || !datePicture.empty();
  }
};
bool parseMergeField(std::u16string_view code, MergeFieldInstruction& instruction);
std::u16string applyMergeFormat(const MergeFieldInstruction& instruction, std::u16string value);

// An IF instruction as the merge sees it per record: literal code text and the
// results of the fields nested in it. A nested result is one operand however it
// reads (blanks or quotes in it separate nothing).
struct IfCodePiece {
  std::u16string text;
  bool fromField = false;
};
// The text an IF instruction gives (expression, operator =, <>, <, <=, > or >=,
// expression, true text, optional false text); false when it is not one.
bool evaluateIfField(const std::vector<IfCodePiece>& code, std::u16string& result);

// Visits the run content strictly between two field markers, with the nesting
// level of complex fields at which each sits (0: the field's own level, which is
// also where a nested field's begin and end markers are).
void forEachFieldContent(pugi::xml_node from, pugi::xml_node to,
                         const std::function<void(pugi::xml_node, int)>& fn);

// The run element that holds node (node itself when it is a run).
pugi::xml_node enclosingRun(pugi::xml_node node);
// Splits every run holding a field marker beside other content, so that the
// marker has a run of its own and the text beside it survives the field.
void isolateFieldMarkers(pugi::xml_node root);
// A new run with a copy of the run properties of model (when it has any).
pugi::xml_node makeRunLike(pugi::xml_node parent, pugi::xml_node before, pugi::xml_node model);
// Appends run content for text: w:t pieces, w:tab for tabs, w:br for line breaks.
void appendRunText(pugi::xml_node run, std::u16string_view text);

}  // namespace qdx::word
