// One open Word document: its package, the tree of its main part with the text
// story ranges work on, its settings and custom properties, its mail-merge
// state, and saving in the formats the system asks for. A document produced by
// a mail merge stays a recipe (template program and record range) until
// something needs its tree, so saving it straight away streams it to the file.
// One thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/storage/package_properties.h"
#include "platform/word/engine/fields.h"
#include "platform/word/engine/package.h"
#include "platform/word/engine/story.h"

namespace qdx::word {

class DataSource;
class MergeProgram;

// Word's SaveAs formats the stand-in writes.
enum SaveFormat : int {
  kFormatDocument = 0,
  kFormatTemplate = 1,
  kFormatText = 2,
  kFormatHtml = 8,
  kFormatFilteredHtml = 10,
  kFormatXmlDocument = 12,
  kFormatDocumentDefault = 16,
};

using PropertyValue = storage::PackagePropertyValue;

// A range's two ends; documents move them when text changes before them.
struct RangeEnds {
  std::size_t start = 0, end = 0;
  // Set by Field.Select: text put over the selection replaces the whole field.
  pugi::xml_node selectedField;
  // The run of an inline picture the range stands for (pictures take no room
  // in the story's text).
  pugi::xml_node shape;
  // Set by Column.Select: the selection is that column of the table (1-based).
  pugi::xml_node table;
  int column = 0;

  void clearMarks() {
    selectedField = {};
    shape = {};
    table = {};
    column = 0;
  }
};

// How the document's window shows it (Word's ActiveWindow and its View). Kept with
// the document whether a view shows it or not, and applied to a view when one is made.
struct WindowSettings {
  int viewType = 3;  // wdPrintView: pages; 1 (wdNormalView) and the rest: flowing text
  int pageFit = 0;   // wdPageFitNone; 2 (wdPageFitBestFit) fits the page width
  bool displayRulers = true;
  int verticalPercentScrolled = 0, horizontalPercentScrolled = 0;

  bool operator==(const WindowSettings&) const = default;
};

// What a view of the document is told about: the story or the window settings
// changed, the selection is to be brought into sight, or the application's screen
// updating was turned on or off.
enum class DocumentChange { Text, Window, Selection, Screen };

struct MailMergeState {
  std::shared_ptr<DataSource> source;
  bool suppressBlankLines = true;
  int destination = 0;    // 0: a new document
  long firstRecord = 1;   // wdDefaultFirstRecord
  long lastRecord = -16;  // wdDefaultLastRecord
  long activeRecord = 0;  // 0 before a data source is open
};

class WordDocument {
 public:
  static std::shared_ptr<WordDocument> open(const std::filesystem::path& path);
  static std::shared_ptr<WordDocument> createBlank(const std::u16string& name);
  ~WordDocument();

  const std::filesystem::path& path() const { return m_path; }
  std::u16string name() const;      // the file name, or "Document1" before the first save
  std::u16string fullName() const;  // the full path, or the name

  pugi::xml_document& mainXml();
  Story& story();
  // The main story's fields in order, kept until the next edit (callers walk
  // them one by one, and a scan of the body per call made that quadratic).
  const std::vector<FieldNodes>& fields();
  // Call after changing the tree (fields or text) from outside Story.
  void changed();

  // Views follow the document through listeners, told after each change of its
  // tree and of its window settings. A listener must not add or remove listeners.
  using ChangeListener = std::function<void(DocumentChange)>;
  int addListener(ChangeListener listener);
  void removeListener(int id);
  // Tells the listeners; the document tells them of its own changes, its automation
  // of a selection to show or of screen updating.
  void notify(DocumentChange change);
  const WindowSettings& window() const { return m_window; }

  // Each state of the main tree has its own number. A view that puts the tree back
  // as it was in an earlier state (its undo) restores that number after its edit,
  // so that a tree back to what the part holds is not written again.
  std::uint64_t treeState() const { return m_treeState; }
  void restoreTreeState(std::uint64_t state);
  void setWindow(const WindowSettings& settings);

  // Text edits through ranges; live ranges are kept in step.
  std::shared_ptr<RangeEnds> newRange(std::size_t start, std::size_t end);
  std::shared_ptr<RangeEnds> selection() { return m_selection; }
  void setText(RangeEnds& range, std::u16string_view text);  // range becomes the new text
  void insertAfter(RangeEnds& range, std::u16string_view text);
  std::size_t storyLength() { return story().length(); }

  // Field edits that keep live ranges in step. The key is FieldNodes::key();
  // a key no longer in the document throws (the field was deleted).
  FieldNodes fieldByKey(pugi::xml_node key);
  void deleteFieldByKey(pugi::xml_node key);
  void setFieldResultByKey(pugi::xml_node key, std::u16string_view text);
  void setFieldCodeByKey(pugi::xml_node key, std::u16string_view code);
  // For edits made outside Story: the main tree changed, and the text at pos
  // lost removed characters and gained inserted ones.
  void noteEdit(std::size_t pos, std::size_t removed, std::size_t inserted);
  Package& package();
  const std::string& mainPart() const { return m_mainPart; }

  // Makes the document an unsaved one named name (a document based on a template).
  void detachFromFile(const std::u16string& name);

  // Custom document properties, 1-based as Word counts them.
  int customPropertyCount();
  std::u16string customPropertyName(int index);
  PropertyValue customPropertyValue(int index);
  void setCustomPropertyValue(int index, const PropertyValue& value);
  // Appends a property (the part is made when the document has none); returns its index.
  int addCustomProperty(const std::u16string& name, const PropertyValue& value);

  // Restricts editing: 0 tracked changes, 1 comments, 2 forms, 3 read only.
  void protect(int type);
  int protectionType();  // -1 when none
  // Whether spelling or grammar errors are marked in the document (its settings
  // keep the opposite, hideSpellingErrors and hideGrammaticalErrors).
  enum class Proofing { Spelling, Grammar };
  bool showsErrors(Proofing kind);
  void setShowsErrors(Proofing kind, bool show);
  // Opened read-only: its views refuse edits.
  void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
  bool readOnly() const { return m_readOnly; }

  void save();
  void saveAs(std::filesystem::path path, int format);
  // Writes the document as it stands to path, leaving its own file and state alone.
  void saveCopy(const std::filesystem::path& path);
  bool saved() const { return !m_dirty; }

  // Mail merge with this document as the main document.
  MailMergeState& mailMerge() { return m_merge; }
  void openDataSource(const std::u16string& name, const std::u16string& connection,
                      const std::u16string& sql);
  void setActiveRecord(long record);  // a record number or Word's wdFirstRecord.. constants
  long recordCount();
  // Runs the merge to a new document (records FirstRecord..LastRecord).
  std::shared_ptr<WordDocument> executeMerge(const std::u16string& newName);

 private:
  WordDocument() = default;
  void ensureLoaded();
  void syncPackage();  // puts changed trees back into the package
  pugi::xml_document& settingsXml();
  // The settings element name, added in its schema place when missing.
  pugi::xml_node settingsChild(const char* name);
  pugi::xml_document* customXml();
  void adjustRanges(std::size_t pos, std::size_t removed, std::size_t inserted);
  // Whether the selection and every live range are collapsed at position 0.
  bool rangesAllAtStart();
  void erase(RangeEnds& range);
  void writePackage(const std::filesystem::path& path, bool asDocument);

  std::filesystem::path m_path;
  std::u16string m_untitledName;
  int m_format = kFormatDocument;
  Package m_package = Package::create();
  std::string m_mainPart = "word/document.xml";
  bool m_loaded = false;
  pugi::xml_document m_main;
  std::unique_ptr<Story> m_story;
  std::unique_ptr<pugi::xml_document> m_settings, m_custom;
  std::string m_settingsPart, m_customPart;
  bool m_mainDirty = false, m_settingsDirty = false, m_customDirty = false, m_dirty = false;
  // The settings part is made in memory only; the package gets it with the first change.
  bool m_settingsNew = false;
  std::uint64_t m_revision = 0;
  std::uint64_t m_treeState = 0, m_partTreeState = 0, m_lastTreeState = 0;
  std::vector<FieldNodes> m_fields;
  bool m_fieldsValid = false;
  // Each field's place in m_fields by its key, made with the list: a field named by
  // its key is found at once, not by a walk of the list.
  std::unordered_map<pugi::xml_node_struct*, std::size_t> m_fieldIndex;

  std::shared_ptr<RangeEnds> m_selection = std::make_shared<RangeEnds>();
  std::vector<std::weak_ptr<RangeEnds>> m_ranges;

  WindowSettings m_window;
  std::vector<std::pair<int, ChangeListener>> m_listeners;
  int m_nextListener = 1;
  bool m_readOnly = false;

  MailMergeState m_merge;
  std::shared_ptr<MergeProgram> m_program;
  std::uint64_t m_programRevision = 0;
  const DataSource* m_programSource = nullptr;

  // A merge result not yet built.
  struct Pending {
    std::shared_ptr<MergeProgram> program;
    std::shared_ptr<DataSource> source;
    long first, last;
    bool suppress;
  };
  std::optional<Pending> m_pending;
};

}  // namespace qdx::word
