#include "platform/word/engine/document.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/com/oleauto.h"
#include "platform/storage/package_properties.h"
#include "platform/word/engine/data_source.h"
#include "platform/word/engine/export.h"
#include "platform/word/engine/merge.h"
#include "platform/word/engine/save_policy.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word {

namespace {

constexpr const char* kBlankTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "</Types>";
constexpr const char* kBlankRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
constexpr const char* kBlankDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
    "Target=\"settings.xml\"/></Relationships>";
constexpr const char* kBlankDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" "
    "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
constexpr const char* kBlankSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>";
constexpr const char* kBlankCustomProperties =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Properties "
    "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"/>";
// The format id every custom property of a package carries.
constexpr const char* kCustomPropertyFormat = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// The settings elements in schema order, as far as the ones the stand-in writes.
constexpr const char* kSettingsOrder[] = {"w:writeProtection",
                                          "w:view",
                                          "w:zoom",
                                          "w:removePersonalInformation",
                                          "w:removeDateAndTime",
                                          "w:doNotDisplayPageBoundaries",
                                          "w:displayBackgroundShape",
                                          "w:printPostScriptOverText",
                                          "w:printFractionalCharacterWidth",
                                          "w:printFormsData",
                                          "w:embedTrueTypeFonts",
                                          "w:embedSystemFonts",
                                          "w:saveSubsetFonts",
                                          "w:saveFormsData",
                                          "w:mirrorMargins",
                                          "w:alignBordersAndEdges",
                                          "w:bordersDoNotSurroundHeader",
                                          "w:bordersDoNotSurroundFooter",
                                          "w:gutterAtTop",
                                          "w:hideSpellingErrors",
                                          "w:hideGrammaticalErrors",
                                          "w:activeWritingStyle",
                                          "w:proofState",
                                          "w:formsDesign",
                                          "w:attachedTemplate",
                                          "w:linkStyles",
                                          "w:stylePaneFormatFilter",
                                          "w:stylePaneSortMethod",
                                          "w:documentType",
                                          "w:mailMerge",
                                          "w:revisionView",
                                          "w:trackRevisions",
                                          "w:doNotTrackMoves",
                                          "w:doNotTrackFormatting",
                                          "w:documentProtection"};

constexpr const char* kProtectionKinds[] = {"trackedChanges", "comments", "forms", "readOnly"};

bool isWordMainType(const std::string& type) {
  return type == ct::kDocumentMain || type == ct::kTemplateMain || type == ct::kMacroDocumentMain ||
         type == ct::kMacroTemplateMain;
}

std::string oleDateToIso(double date) {
  using namespace std::chrono;
  // A DATE outside the years 100 to 9999 names no time: written as day 0.
  if (!(date >= kMinDate && date <= kMaxDate)) date = 0;
  const sys_seconds time = timeFromDate<seconds>(date);
  const sys_days day = floor<days>(time);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> clock{time - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buf;
}

pugi::xml_node nthProperty(pugi::xml_document& doc, int index) {
  int n = 0;
  for (pugi::xml_node p : doc.document_element().children("property"))
    if (++n == index) return p;
  throw com::AutomationError(err::kNoSuchMember,
                             "The requested member of the collection does not exist.");
}

pugi::xml_node propertyValueNode(pugi::xml_node property) {
  for (pugi::xml_node c : property.children())
    if (c.type() == pugi::node_element) return c;
  return {};
}

std::string formatDouble(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

WordDocument::~WordDocument() = default;

std::shared_ptr<WordDocument> WordDocument::open(const std::filesystem::path& path) {
  std::shared_ptr<WordDocument> doc(new WordDocument);
  doc->m_package = Package::open(path);
  doc->m_path = std::filesystem::absolute(path);
  const std::string main = doc->m_package.targetOfType("", rt::kOfficeDocument);
  if (main.empty() || !doc->m_package.has(main) ||
      !isWordMainType(doc->m_package.contentType(main)))
    throw com::AutomationError(err::kBadFile,
                               "Word cannot open \"" + path.string() +
                                   "\": the file is not a Word document or it is damaged.");
  doc->m_mainPart = main;
  // Save keeps what the file is: a template stays a template.
  const std::string type = doc->m_package.contentType(main);
  if (documentContentTypeFor(type) != type) doc->m_format = kFormatTemplate;
  doc->ensureLoaded();
  return doc;
}

std::shared_ptr<WordDocument> WordDocument::createBlank(const std::u16string& name) {
  std::shared_ptr<WordDocument> doc(new WordDocument);
  doc->m_untitledName = name;
  doc->m_package.write("[Content_Types].xml", kBlankTypes);
  doc->m_package.write("_rels/.rels", kBlankRels);
  doc->m_package.write("word/_rels/document.xml.rels", kBlankDocumentRels);
  doc->m_package.write("word/document.xml", kBlankDocument);
  doc->m_package.write("word/settings.xml", kBlankSettings);
  doc->ensureLoaded();
  return doc;
}

std::u16string WordDocument::name() const {
  if (m_path.empty()) return m_untitledName;
  return utf8ToUtf16(m_path.filename().native());
}

std::u16string WordDocument::fullName() const {
  return m_path.empty() ? m_untitledName : utf8ToUtf16(m_path.native());
}

void WordDocument::ensureLoaded() {
  if (m_pending) {
    Pending pending = *m_pending;
    m_pending.reset();
    m_package =
        pending.program->build(*pending.source, pending.first, pending.last, pending.suppress);
    m_mainPart = pending.program->mainPart();
    m_loaded = false;
  }
  if (m_loaded) return;
  m_fieldsValid = false;
  parseXml(m_main, m_package.read(m_mainPart), m_mainPart);
  if (!m_main.document_element().child("w:body"))
    throw com::AutomationError(err::kBadFile,
                               "The document part \"" + m_mainPart + "\" has no body.");
  m_story = std::make_unique<Story>(m_main.document_element().child("w:body"));
  if (m_story->length() == 0) {
    // A story always ends with a paragraph mark; a body without one gets it.
    m_main.document_element().child("w:body").prepend_child("w:p");
    m_story->invalidate();
  }
  m_treeState = m_partTreeState = ++m_lastTreeState;
  m_loaded = true;
}

pugi::xml_document& WordDocument::mainXml() {
  ensureLoaded();
  return m_main;
}

Story& WordDocument::story() {
  ensureLoaded();
  return *m_story;
}

const std::vector<FieldNodes>& WordDocument::fields() {
  ensureLoaded();
  if (!m_fieldsValid) {
    m_fields = scanFields(m_main.document_element().child("w:body"), true);
    m_fieldIndex.clear();
    m_fieldIndex.reserve(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i)
      m_fieldIndex.emplace(m_fields[i].key().internal_object(), i);
    m_fieldsValid = true;
  }
  return m_fields;
}

void WordDocument::changed() {
  ensureLoaded();
  m_story->invalidate();
  m_fieldsValid = false;
  m_mainDirty = m_dirty = true;
  ++m_revision;
  m_treeState = ++m_lastTreeState;
  notify(DocumentChange::Text);
}

int WordDocument::addListener(ChangeListener listener) {
  m_listeners.emplace_back(m_nextListener, std::move(listener));
  return m_nextListener++;
}

void WordDocument::removeListener(int id) {
  std::erase_if(m_listeners, [id](const auto& l) { return l.first == id; });
}

void WordDocument::restoreTreeState(std::uint64_t state) {
  m_treeState = state;
  if (state == m_partTreeState) {
    m_mainDirty = false;
    m_dirty = m_settingsDirty || m_customDirty;
  }
}

void WordDocument::setWindow(const WindowSettings& settings) {
  if (settings == m_window) return;
  m_window = settings;
  notify(DocumentChange::Window);
}

void WordDocument::notify(DocumentChange change) {
  for (const auto& [id, listener] : m_listeners) listener(change);
}

std::shared_ptr<RangeEnds> WordDocument::newRange(std::size_t start, std::size_t end) {
  const std::size_t length = storyLength();
  auto range = std::make_shared<RangeEnds>();
  range->start = std::min(start, length);
  range->end = std::clamp(end, range->start, length);
  std::erase_if(m_ranges, [](const auto& w) { return w.expired(); });
  m_ranges.push_back(range);
  return range;
}

void WordDocument::adjustRanges(std::size_t pos, std::size_t removed, std::size_t inserted) {
  auto move = [&](std::size_t& p) {
    if (p >= pos + removed && p > pos)
      p = p - removed + inserted;
    else if (p > pos)
      p = pos;
  };
  std::erase_if(m_ranges, [](const auto& w) { return w.expired(); });
  for (const auto& w : m_ranges)
    if (auto r = w.lock()) {
      move(r->start);
      move(r->end);
    }
  move(m_selection->start);
  move(m_selection->end);
}

void WordDocument::noteEdit(std::size_t pos, std::size_t removed, std::size_t inserted) {
  changed();
  adjustRanges(pos, removed, inserted);
}

Package& WordDocument::package() {
  ensureLoaded();
  return m_package;
}

void WordDocument::erase(RangeEnds& range) {
  if (range.selectedField) {
    const auto& all = fields();
    const auto f = std::find_if(all.begin(), all.end(), [&](const FieldNodes& n) {
      return n.key() == range.selectedField;
    });
    if (f != all.end()) {
      const FieldNodes field = *f;  // the edit below invalidates the list
      const auto span = story().fieldSpan(field.key());
      deleteField(field);
      changed();
      if (span) {
        adjustRanges(span->first, span->second - span->first, 0);
        range.start = range.end = span->first;
      }
    }
    range.selectedField = {};
  }
  if (range.end > range.start) {
    const std::size_t start = range.start, end = range.end;
    const std::size_t removed = story().erase(start, end);
    changed();
    adjustRanges(start, removed, 0);
    range.start = start;
    range.end = start + (end - start - std::min(removed, end - start));
  }
}

void WordDocument::setText(RangeEnds& range, std::u16string_view text) {
  erase(range);
  range.clearMarks();
  const std::size_t start = std::min(range.start, storyLength() - 1);
  const std::size_t added = story().insertText(start, text);
  changed();
  adjustRanges(start, 0, added);
  range.start = start;
  range.end = start + added;
}

void WordDocument::insertAfter(RangeEnds& range, std::u16string_view text) {
  range.clearMarks();
  const std::size_t at = std::min(range.end, storyLength() - 1);
  const std::size_t start = std::min(range.start, at);
  const std::size_t added = story().insertText(at, text);
  changed();
  adjustRanges(at, 0, added);
  range.start = start;
  range.end = at + added;
}

FieldNodes WordDocument::fieldByKey(pugi::xml_node key) {
  const std::vector<FieldNodes>& all = fields();
  if (const auto at = m_fieldIndex.find(key.internal_object()); at != m_fieldIndex.end())
    return all[at->second];
  throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
}

void WordDocument::deleteFieldByKey(pugi::xml_node key) {
  const FieldNodes field = fieldByKey(key);
  const auto span = story().fieldSpan(key);
  deleteField(field);
  changed();
  if (span) adjustRanges(span->first, span->second - span->first, 0);
}

void WordDocument::setFieldResultByKey(pugi::xml_node key, std::u16string_view text) {
  const std::vector<FieldNodes>& all = fields();
  const auto at = m_fieldIndex.find(key.internal_object());
  if (at == m_fieldIndex.end())
    throw com::AutomationError(err::kNoSuchMember, "The object has been deleted.");
  const std::size_t index = at->second;
  FieldNodes field = all[index];
  // A field with none inside it (the next in document order is not deeper) loses no
  // other field's markers with its old result: the list stays right once the field's
  // own entry is brought up to date, and the next walk does not scan the body again.
  const bool keepsList = index + 1 == all.size() || all[index + 1].depth <= field.depth;
  // The story is read for the spans only when a range could move: a range at the
  // start of the story stays there whatever changes after it.
  const bool rangesMove = !rangesAllAtStart();
  const auto before = rangesMove ? story().fieldSpan(key) : std::nullopt;
  setFieldResult(field, text);
  changed();
  if (keepsList) {
    m_fields[index] = field;
    m_fieldsValid = true;
  }
  if (!rangesMove) return;
  const auto after = story().fieldSpan(key);
  if (before && after)
    adjustRanges(before->first, before->second - before->first, after->second - after->first);
}

void WordDocument::setFieldCodeByKey(pugi::xml_node key, std::u16string_view code) {
  setFieldCode(fieldByKey(key), code);
  // A new code changes no field's markers and no shown text (codes are hidden), so
  // the field list and the story's map stay as they are.
  m_mainDirty = m_dirty = true;
  ++m_revision;
}

bool WordDocument::rangesAllAtStart() {
  std::erase_if(m_ranges, [](const auto& w) { return w.expired(); });
  const auto atStart = [](const RangeEnds& r) { return r.start == 0 && r.end == 0; };
  if (!atStart(*m_selection)) return false;
  for (const auto& w : m_ranges)
    if (auto r = w.lock(); r && !atStart(*r)) return false;
  return true;
}

void WordDocument::detachFromFile(const std::u16string& name) {
  m_path.clear();
  m_untitledName = name;
  m_format = kFormatDocument;
  m_dirty = true;
}

pugi::xml_document& WordDocument::settingsXml() {
  ensureLoaded();
  if (m_settings) return *m_settings;
  m_settingsPart = m_package.targetOfType(m_mainPart, rt::kSettings);
  m_settings = std::make_unique<pugi::xml_document>();
  if (!m_settingsPart.empty() && m_package.has(m_settingsPart)) {
    parseXml(*m_settings, m_package.read(m_settingsPart), m_settingsPart);
  } else {
    // A package without settings gets them, wired up as Word would, once one is
    // changed: reading a setting leaves the stored package as it was.
    m_settingsPart = "word/settings.xml";
    parseXml(*m_settings, kBlankSettings, m_settingsPart);
    m_settingsNew = true;
  }
  return *m_settings;
}

pugi::xml_document* WordDocument::customXml() {
  ensureLoaded();
  if (m_custom) return m_custom.get();
  m_customPart = m_package.targetOfType("", rt::kCustomProperties);
  if (m_customPart.empty() || !m_package.has(m_customPart)) return nullptr;
  m_custom = std::make_unique<pugi::xml_document>();
  parseXml(*m_custom, m_package.read(m_customPart), m_customPart);
  return m_custom.get();
}

int WordDocument::customPropertyCount() {
  pugi::xml_document* doc = customXml();
  if (!doc) return 0;
  int n = 0;
  for (pugi::xml_node p : doc->document_element().children("property")) (void)p, ++n;
  return n;
}

std::u16string WordDocument::customPropertyName(int index) {
  pugi::xml_document* doc = customXml();
  if (!doc)
    throw com::AutomationError(err::kNoSuchMember,
                               "The requested member of the collection does not exist.");
  return storage::unescapePackageText(
      utf8ToUtf16(nthProperty(*doc, index).attribute("name").value()));
}

PropertyValue WordDocument::customPropertyValue(int index) {
  pugi::xml_document* doc = customXml();
  if (!doc)
    throw com::AutomationError(err::kNoSuchMember,
                               "The requested member of the collection does not exist.");
  const pugi::xml_node v = propertyValueNode(nthProperty(*doc, index));
  return storage::decodePackagePropertyValue(v.name(), v.text().get());
}

int WordDocument::addCustomProperty(const std::u16string& name, const PropertyValue& value) {
  pugi::xml_document* doc = customXml();
  if (!doc) {
    m_customPart = "docProps/custom.xml";
    m_custom = std::make_unique<pugi::xml_document>();
    parseXml(*m_custom, kBlankCustomProperties, m_customPart);
    m_package.write(m_customPart, kBlankCustomProperties);
    m_package.addRelationship("", rt::kCustomProperties, m_customPart);
    m_package.setContentTypeOverride(m_customPart, ct::kCustomProperties);
    doc = m_custom.get();
  }
  // Property ids start at 2 (0 and 1 are reserved in a property set).
  long pid = 1;
  int count = 0;
  for (pugi::xml_node p : doc->document_element().children("property")) {
    pid = std::max(pid, static_cast<long>(p.attribute("pid").as_int()));
    ++count;
  }
  pugi::xml_node property = doc->document_element().append_child("property");
  property.append_attribute("fmtid") = kCustomPropertyFormat;
  property.append_attribute("pid") = pid + 1;
  property.append_attribute("name") = utf16ToUtf8(storage::escapePackageText(name)).c_str();
  setCustomPropertyValue(count + 1, value);
  return count + 1;
}

void WordDocument::setCustomPropertyValue(int index, const PropertyValue& value) {
  pugi::xml_document* doc = customXml();
  if (!doc)
    throw com::AutomationError(err::kNoSuchMember,
                               "The requested member of the collection does not exist.");
  pugi::xml_node property = nthProperty(*doc, index);
  if (pugi::xml_node old = propertyValueNode(property)) property.remove_child(old);
  pugi::xml_node v;
  switch (value.type) {
    case PropertyValue::Type::String:
      v = property.append_child("vt:lpwstr");
      v.text().set(utf16ToUtf8(storage::escapePackageText(value.text)).c_str());
      break;
    case PropertyValue::Type::Int:
      v = property.append_child("vt:i4");
      v.text().set(std::to_string(value.integer).c_str());
      break;
    case PropertyValue::Type::Double:
      v = property.append_child("vt:r8");
      v.text().set(formatDouble(value.number).c_str());
      break;
    case PropertyValue::Type::Bool:
      v = property.append_child("vt:bool");
      v.text().set(value.flag ? "true" : "false");
      break;
    case PropertyValue::Type::Date:
      v = property.append_child("vt:filetime");
      v.text().set(oleDateToIso(value.number).c_str());
      break;
  }
  m_customDirty = m_dirty = true;
}

pugi::xml_node WordDocument::settingsChild(const char* name) {
  pugi::xml_node settings = settingsXml().document_element();
  if (pugi::xml_node found = settings.child(name)) return found;
  // After the last element that the schema puts before it.
  pugi::xml_node after;
  for (pugi::xml_node c : settings.children())
    for (const char* earlier : kSettingsOrder) {
      if (std::strcmp(earlier, name) == 0) break;
      if (isElement(c, earlier)) after = c;
    }
  return after ? settings.insert_child_after(name, after) : settings.prepend_child(name);
}

void WordDocument::protect(int type) {
  if (type < 0 || type > 3)
    throw com::AutomationError(err::kBadArgument, "The protection type is not valid.");
  pugi::xml_node protection = settingsChild("w:documentProtection");
  protection.remove_attributes();
  protection.append_attribute("w:edit") = kProtectionKinds[type];
  protection.append_attribute("w:enforcement") = "1";
  m_settingsDirty = m_dirty = true;
}

namespace {
const char* hidingSetting(WordDocument::Proofing kind) {
  return kind == WordDocument::Proofing::Spelling ? "w:hideSpellingErrors"
                                                  : "w:hideGrammaticalErrors";
}
}  // namespace

bool WordDocument::showsErrors(Proofing kind) {
  const pugi::xml_node hide = settingsXml().document_element().child(hidingSetting(kind));
  if (!hide) return true;
  const std::string v = hide.attribute("w:val").value();
  return v == "0" || v == "false" || v == "off";
}

void WordDocument::setShowsErrors(Proofing kind, bool show) {
  if (showsErrors(kind) == show) return;
  if (show) {
    pugi::xml_node settings = settingsXml().document_element();
    settings.remove_child(hidingSetting(kind));
  } else {
    settingsChild(hidingSetting(kind)).remove_attributes();
  }
  m_settingsDirty = m_dirty = true;
}

int WordDocument::protectionType() {
  pugi::xml_node protection = settingsXml().document_element().child("w:documentProtection");
  const std::string enforced = protection.attribute("w:enforcement").value();
  if (!protection || (enforced != "1" && enforced != "true" && enforced != "on")) return -1;
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(protection.attribute("w:edit").value(), kProtectionKinds[i]) == 0) return i;
  return -1;
}

void WordDocument::syncPackage() {
  if (m_mainDirty) m_package.write(m_mainPart, serializeXml(m_main));
  m_partTreeState = m_treeState;
  if (m_settingsDirty && m_settings) {
    if (m_settingsNew) {
      m_package.addRelationship(m_mainPart, rt::kSettings, "settings.xml");
      m_package.setContentTypeOverride(m_settingsPart, ct::kSettings);
      m_settingsNew = false;
    }
    m_package.write(m_settingsPart, serializeXml(*m_settings));
  }
  if (m_customDirty && m_custom) m_package.write(m_customPart, serializeXml(*m_custom));
  m_mainDirty = m_settingsDirty = m_customDirty = false;
}

void WordDocument::writePackage(const std::filesystem::path& path, bool asDocument) {
  if (m_pending && asDocument) {
    m_pending->program->write(path, *m_pending->source, m_pending->first, m_pending->last,
                              m_pending->suppress);
    return;
  }
  ensureLoaded();
  syncPackage();
  if (asDocument) {
    const std::string type = m_package.contentType(m_mainPart);
    if (documentContentTypeFor(type) != type)
      m_package.setContentTypeOverride(m_mainPart, documentContentTypeFor(type));
  }
  m_package.save(path);
}

void WordDocument::saveCopy(const std::filesystem::path& path) {
  translatingSaveErrors(path, [&] { writePackage(path, true); });
}

void WordDocument::save() {
  if (m_path.empty())
    throw com::AutomationError(
        err::kCannotSave, "The document has not been saved yet; give it a file name with SaveAs.");
  saveAs(m_path, m_format);
}

void WordDocument::saveAs(std::filesystem::path path, int format) {
  if (path.empty())
    throw com::AutomationError(err::kBadArgument, "A file name is needed to save the document.");
  translatingSaveErrors(path, [&] {
    switch (format) {
      case kFormatDocument:
      case kFormatXmlDocument:
      case kFormatDocumentDefault:
        writePackage(path, true);
        break;
      case kFormatTemplate:
        writePackage(path, false);
        break;
      case kFormatText: {
        ensureLoaded();
        Story withTextBoxes(m_main.document_element().child("w:body"), true);
        writeSavedFile(path, textFileBytes(withTextBoxes));
        break;
      }
      case kFormatHtml:
      case kFormatFilteredHtml:
        ensureLoaded();
        syncPackage();
        writeHtml(path, m_main.document_element().child("w:body"), m_package, m_mainPart);
        break;
      default:
        throw com::AutomationError(err::kBadArgument, "Word cannot save in the file format " +
                                                          std::to_string(format) + ".");
    }
  });
  m_path = path.is_absolute() ? std::move(path) : std::filesystem::absolute(path);
  m_format = format;
  m_dirty = false;
}

void WordDocument::openDataSource(const std::u16string& name, const std::u16string& connection,
                                  const std::u16string& sql) {
  m_merge.source = DataSource::open(name, connection, sql);
  m_merge.activeRecord = m_merge.source->seek(1) ? 1 : 0;
  m_merge.firstRecord = 1;
  m_merge.lastRecord = -16;
  m_program.reset();
}

long WordDocument::recordCount() {
  if (!m_merge.source)
    throw com::AutomationError(err::kNotAvailable, "This document has no mail-merge data source.");
  return m_merge.source->recordCount();
}

void WordDocument::setActiveRecord(long record) {
  const long count = recordCount();
  long target = record;
  switch (record) {
    case -4:
      target = 1;
      break;  // wdFirstRecord
    case -5:
      target = count;
      break;  // wdLastRecord
    case -2:
      target = std::min(m_merge.activeRecord + 1, count);
      break;  // wdNextRecord
    case -3:
      target = std::max(m_merge.activeRecord - 1, 1L);
      break;  // wdPreviousRecord
    case -1:
      m_merge.activeRecord = 0;
      return;  // wdNoActiveRecord
    default:
      if (record < 1 || record > count)
        throw com::AutomationError(err::kDataSource,
                                   "The data source has no record " + std::to_string(record) + ".");
  }
  m_merge.activeRecord = count == 0 ? 0 : target;
}

std::shared_ptr<WordDocument> WordDocument::executeMerge(const std::u16string& newName) {
  if (!m_merge.source)
    throw com::AutomationError(err::kNotAvailable, "This document has no mail-merge data source.");
  if (m_merge.destination != 0)
    throw com::AutomationError(err::kNotAvailable, "Only a merge to a new document is available.");
  const long count = m_merge.source->recordCount();
  const long first = m_merge.firstRecord < 1 ? 1 : m_merge.firstRecord;
  const long last = m_merge.lastRecord < 1 ? count : std::min(m_merge.lastRecord, count);
  if (count == 0 || first > last)
    throw com::AutomationError(err::kDataSource,
                               "No records of the data source are in the range to merge.");
  ensureLoaded();
  if (!m_program || m_programRevision != m_revision || m_programSource != m_merge.source.get()) {
    syncPackage();
    m_program = std::make_shared<MergeProgram>(m_package, m_mainPart, m_main, *m_merge.source);
    m_programRevision = m_revision;
    m_programSource = m_merge.source.get();
  }
  std::shared_ptr<WordDocument> result(new WordDocument);
  result->m_untitledName = newName;
  result->m_pending = Pending{m_program, m_merge.source, first, last, m_merge.suppressBlankLines};
  result->m_mainPart = m_mainPart;
  result->m_dirty = true;
  return result;
}

}  // namespace qdx::word
