#include "platform/word/server/objects.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/base/unicode.h"
#include "platform/word/engine/data_source.h"

namespace qdx::word::server {

namespace {

using com::DispatchMap;

constexpr HRESULT kDisconnected = static_cast<HRESULT>(0x80010108);  // RPC_E_DISCONNECTED

// ---- arguments and results ----------------------------------------------------

const VARIANT& deref(const VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v; }

bool given(const VARIANT& v) {
  const VARIANT& d = deref(v);
  return d.vt != VT_EMPTY && !(d.vt == VT_ERROR && d.scode == DISP_E_PARAMNOTFOUND);
}

[[noreturn]] void mismatch(const char* what) {
  throw WordError(DISP_E_TYPEMISMATCH, std::string("Type mismatch: ") + what + " has the wrong type.");
}

std::u16string text(const VARIANT& v, const char* what, std::u16string fallback = {}) {
  if (!given(v)) return fallback;
  try {
    return Variant(deref(v)).toString();
  } catch (...) {
    mismatch(what);
  }
}

LONG number(const VARIANT& v, const char* what, LONG fallback) {
  if (!given(v)) return fallback;
  try {
    return Variant(deref(v)).toInt32();
  } catch (...) {
    mismatch(what);
  }
}

bool flag(const VARIANT& v, const char* what, bool fallback) {
  if (!given(v)) return fallback;
  try {
    return Variant(deref(v)).toBool();
  } catch (...) {
    mismatch(what);
  }
}

void required(const VARIANT& v, const char* what) {
  if (!given(v)) throw WordError(DISP_E_PARAMNOTOPTIONAL, std::string("The argument ") + what + " is required.");
}

void put(VARIANT* r, Variant v) {
  if (!r) return;
  VariantClear(r);
  v.detach(r);
}

template <typename T, typename... A>
void putObject(VARIANT* r, A&&... args) {
  ComPtr<T> object = makeObject<T>(std::forward<A>(args)...);
  put(r, Variant(static_cast<IDispatch*>(object.get())));
}

void putNothing(VARIANT* r) { put(r, Variant(static_cast<IDispatch*>(nullptr))); }

std::filesystem::path pathOf(const std::u16string& name) {
  return std::filesystem::absolute(pathFromWide(name));
}

// The document an object points into, while Word runs and the document is open:
// an object the caller kept past Document.Close or Quit fails as Word's do.
WordDocument& live(const State& state, const Doc& doc) {
  state->checkRunning();
  if (!state->isOpen(doc.get())) throw WordError(err::kNoSuchMember, "The object has been deleted.");
  return *doc;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// ---- application state ----------------------------------------------------------

AppState::AppState() {
  // Word's own defaults for the options the engine saves and restores.
  const std::pair<const char16_t*, bool> flags[] = {
      {u"AllowFastSave", false},          {u"BackgroundSave", true},
      {u"CheckGrammarAsYouType", true},   {u"CheckGrammarWithSpelling", true},
      {u"CheckSpellingAsYouType", true},  {u"CreateBackup", false},
      {u"SaveNormalPrompt", false},       {u"SavePropertiesPrompt", false},
      {u"ShowReadabilityStatistics", false}, {u"SuggestSpellingCorrections", true},
      {u"BackgroundOpen", false},         {u"FormatScanning", true},
      {u"LocalNetworkFile", false},       {u"PromptUpdateStyle", true},
      {u"ShowFormatError", false},        {u"WarnBeforeSavingPrintingSendingMarkup", true},
      {u"PrintBackground", true},
  };
  for (const auto& [name, on] : flags) options[name] = Variant(on);
  options[u"DefaultOpenFormat"] = Variant(0);
}

bool AppState::isOpen(const WordDocument* doc) const {
  return std::any_of(documents.begin(), documents.end(), [&](const Doc& d) { return d.get() == doc; });
}

void AppState::activate(const Doc& doc) {
  std::erase_if(documents, [&](const Doc& d) { return d == doc; });
  documents.push_back(doc);
}

void AppState::close(const WordDocument* doc) {
  std::erase_if(documents, [&](const Doc& d) { return d.get() == doc; });
}

void AppState::checkRunning() const {
  if (quit) throw WordError(kDisconnected, "The object invoked has disconnected from its clients.");
}

// ---- Application ------------------------------------------------------------------

WdApplication::WdApplication() : m_state(std::make_shared<AppState>()) {}

const DispatchMap<WdApplication>& WdApplication::dispatchMap() {
  static const DispatchMap<WdApplication> map{
      QDX_DISP_GET(WdApplication, Documents),       QDX_DISP_GET(WdApplication, ActiveDocument),
      QDX_DISP_GET(WdApplication, Selection),       QDX_DISP_GET(WdApplication, Options),
      QDX_DISP_GET(WdApplication, WordBasic),       QDX_DISP_GET(WdApplication, DisplayAlerts),
      QDX_DISP_PUT(WdApplication, DisplayAlerts),   QDX_DISP_GET(WdApplication, Visible),
      QDX_DISP_PUT(WdApplication, Visible),         QDX_DISP_GET(WdApplication, AutomationSecurity),
      QDX_DISP_PUT(WdApplication, AutomationSecurity), QDX_DISP_GET(WdApplication, ActivePrinter),
      QDX_DISP_PUT(WdApplication, ActivePrinter),   QDX_DISP_METHOD(WdApplication, Quit),
  };
  return map;
}

HRESULT WdApplication::get_Documents(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    putObject<WdDocuments>(r, m_state);
  });
}

HRESULT WdApplication::get_ActiveDocument(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    if (Doc doc = m_state->active())
      putObject<WdDocument>(r, m_state, doc);
    else
      putNothing(r);
  });
}

HRESULT WdApplication::get_Selection(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    Doc doc = m_state->active();
    if (!doc) throw WordError(err::kNoDocument, "This command is not available because no document is open.");
    putObject<WdSelection>(r, m_state, doc);
  });
}

HRESULT WdApplication::get_Options(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    putObject<WdOptions>(r, m_state);
  });
}

HRESULT WdApplication::get_WordBasic(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    putObject<WdWordBasic>(r, m_state);
  });
}

HRESULT WdApplication::get_DisplayAlerts(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    put(r, Variant(static_cast<int>(m_state->displayAlerts)));
  });
}

HRESULT WdApplication::put_DisplayAlerts(VARIANT v) {
  return guard([&] {
    m_state->checkRunning();
    m_state->displayAlerts = number(v, "DisplayAlerts", -1);
  });
}

HRESULT WdApplication::get_Visible(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    put(r, Variant(m_state->visible));
  });
}

HRESULT WdApplication::put_Visible(VARIANT v) {
  return guard([&] {
    m_state->checkRunning();
    m_state->visible = flag(v, "Visible", false);
  });
}

HRESULT WdApplication::get_AutomationSecurity(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    put(r, Variant(static_cast<int>(m_state->automationSecurity)));
  });
}

HRESULT WdApplication::put_AutomationSecurity(VARIANT v) {
  return guard([&] {
    m_state->checkRunning();
    const LONG level = number(v, "AutomationSecurity", 1);
    if (level < 1 || level > 3) throw WordError(err::kBadArgument, "The value is out of range.");
    m_state->automationSecurity = level;
  });
}

HRESULT WdApplication::get_ActivePrinter(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    put(r, Variant(m_state->printer));
  });
}

HRESULT WdApplication::put_ActivePrinter(VARIANT v) {
  return guard([&] {
    m_state->checkRunning();
    m_state->printer = text(v, "ActivePrinter");
  });
}

HRESULT WdApplication::Quit(VARIANT saveChanges, VARIANT, VARIANT, VARIANT*) {
  return guard([&] {
    if (m_state->quit) return;
    // wdSaveChanges (-1) saves what has a file; otherwise changes are dropped.
    const bool save = given(saveChanges) && number(saveChanges, "SaveChanges", 0) == -1;
    if (save)
      for (const Doc& d : m_state->documents)
        if (!d->path().empty() && !d->saved()) d->save();
    m_state->documents.clear();
    m_state->quit = true;
  });
}

// ---- Documents --------------------------------------------------------------------

const DispatchMap<WdDocuments>& WdDocuments::dispatchMap() {
  static const DispatchMap<WdDocuments> map{QDX_DISP_METHOD(WdDocuments, Item), QDX_DISP_GET(WdDocuments, Count),
                                            QDX_DISP_METHOD(WdDocuments, Open), QDX_DISP_METHOD(WdDocuments, Add)};
  return map;
}

HRESULT WdDocuments::Item(VARIANT index, VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    required(index, "Index");
    const VARIANT& i = deref(index);
    auto& docs = m_state->documents;
    if (i.vt == VT_BSTR) {
      // By name or by full path, as Word finds them.
      const std::u16string name = text(index, "Index");
      for (const Doc& d : docs)
        if (sameName(d->name(), name) || sameName(d->fullName(), name) ||
            (!d->path().empty() && d->path() == pathOf(name))) {
          putObject<WdDocument>(r, m_state, d);
          return;
        }
    } else {
      // Word numbers documents from the one opened last.
      const LONG n = number(index, "Index", 0);
      if (n >= 1 && n <= static_cast<LONG>(docs.size())) {
        putObject<WdDocument>(r, m_state, docs[docs.size() - static_cast<std::size_t>(n)]);
        return;
      }
    }
    throw WordError(err::kNoSuchMember, "The requested member of the collection does not exist.");
  });
}

HRESULT WdDocuments::get_Count(VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    put(r, Variant(static_cast<int>(m_state->documents.size())));
  });
}

HRESULT WdDocuments::Open(VARIANT fileName, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                          VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    required(fileName, "FileName");
    const auto path = pathOf(text(fileName, "FileName"));
    // The format argument is only a hint: files are recognised by their content.
    for (const Doc& d : m_state->documents)
      if (d->path() == path) {
        m_state->activate(d);
        putObject<WdDocument>(r, m_state, d);
        return;
      }
    Doc doc = WordDocument::open(path);
    m_state->activate(doc);
    putObject<WdDocument>(r, m_state, doc);
  });
}

HRESULT WdDocuments::Add(VARIANT templ, VARIANT, VARIANT, VARIANT, VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    const std::u16string name = u"Document" + utf8ToUtf16(std::to_string(++m_state->untitled));
    Doc doc;
    const std::u16string from = text(templ, "Template");
    if (from.empty()) {
      doc = WordDocument::createBlank(name);
    } else {
      doc = WordDocument::open(pathOf(from));
      doc->detachFromFile(name);
    }
    m_state->activate(doc);
    putObject<WdDocument>(r, m_state, doc);
  });
}

// ---- Document -------------------------------------------------------------------

const DispatchMap<WdDocument>& WdDocument::dispatchMap() {
  static const DispatchMap<WdDocument> map{
      QDX_DISP_GET(WdDocument, Name),       QDX_DISP_GET(WdDocument, FullName),
      QDX_DISP_GET(WdDocument, Fields),     QDX_DISP_GET(WdDocument, MailMerge),
      QDX_DISP_GET(WdDocument, CustomDocumentProperties), QDX_DISP_GET(WdDocument, Characters),
      QDX_DISP_METHOD(WdDocument, GoTo),    QDX_DISP_METHOD(WdDocument, SaveAs),
      QDX_DISP_METHOD(WdDocument, Save),    QDX_DISP_METHOD(WdDocument, Close),
      QDX_DISP_METHOD(WdDocument, Activate), QDX_DISP_METHOD(WdDocument, Protect),
      QDX_DISP_METHOD(WdDocument, Range),   QDX_DISP_GET(WdDocument, Saved),
      QDX_DISP_GET(WdDocument, ProtectionType),
  };
  return map;
}

WordDocument& WdDocument::doc() { return live(m_state, m_doc); }

HRESULT WdDocument::get_Name(VARIANT* r) {
  return guard([&] { put(r, Variant(doc().name())); });
}

HRESULT WdDocument::get_FullName(VARIANT* r) {
  return guard([&] { put(r, Variant(doc().fullName())); });
}

HRESULT WdDocument::get_Fields(VARIANT* r) {
  return guard([&] {
    doc();
    putObject<WdFields>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::get_MailMerge(VARIANT* r) {
  return guard([&] {
    doc();
    putObject<WdMailMerge>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::get_CustomDocumentProperties(VARIANT* r) {
  return guard([&] {
    doc();
    putObject<WdDocumentProperties>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::get_Characters(VARIANT* r) {
  return guard([&] {
    doc();
    putObject<WdCharacters>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::GoTo(VARIANT what, VARIANT, VARIANT, VARIANT name, VARIANT* r) {
  return guard([&] {
    WordDocument& d = doc();
    const LONG kind = number(what, "What", -1);
    const std::u16string target = text(name, "Name");
    if (kind != -1) throw WordError(err::kNotAvailable, "Only predefined bookmarks can be gone to.");
    std::size_t at;
    if (sameName(target, u"\\StartOfDoc"))
      at = 0;
    else if (sameName(target, u"\\EndOfDoc"))
      at = d.storyLength() - 1;
    else
      throw WordError(err::kNoSuchMember, "The requested bookmark does not exist.");
    putObject<WdRange>(r, m_state, m_doc, d.newRange(at, at));
  });
}

HRESULT WdDocument::SaveAs(VARIANT fileName, VARIANT fileFormat, VARIANT, VARIANT password, VARIANT, VARIANT,
                           VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                           VARIANT*) {
  return guard([&] {
    WordDocument& d = doc();
    required(fileName, "FileName");
    if (!text(password, "Password").empty())
      throw WordError(err::kNotAvailable, "Saving with a password is not available.");
    d.saveAs(pathOf(text(fileName, "FileName")), number(fileFormat, "FileFormat", kFormatDocument));
  });
}

HRESULT WdDocument::Save(VARIANT*) {
  return guard([&] { doc().save(); });
}

HRESULT WdDocument::Close(VARIANT saveChanges, VARIANT, VARIANT, VARIANT*) {
  return guard([&] {
    WordDocument& d = doc();
    // True or wdSaveChanges (-1) saves; False, wdDoNotSaveChanges and the
    // prompt (nobody answers it here) close without saving.
    if (given(saveChanges) && number(saveChanges, "SaveChanges", 0) == -1 && !d.saved()) d.save();
    m_state->close(&d);
  });
}

HRESULT WdDocument::Activate(VARIANT*) {
  return guard([&] {
    doc();
    m_state->activate(m_doc);
  });
}

HRESULT WdDocument::Protect(VARIANT type, VARIANT, VARIANT password, VARIANT, VARIANT, VARIANT*) {
  return guard([&] {
    WordDocument& d = doc();
    required(type, "Type");
    if (!text(password, "Password").empty())
      throw WordError(err::kNotAvailable, "Protection with a password is not available.");
    d.protect(number(type, "Type", 1));
  });
}

HRESULT WdDocument::Range(VARIANT start, VARIANT end, VARIANT* r) {
  return guard([&] {
    WordDocument& d = doc();
    const LONG s = number(start, "Start", 0);
    const LONG e = number(end, "End", static_cast<LONG>(d.storyLength()));
    if (s < 0 || e < s) throw WordError(err::kBadArgument, "The range is not valid.");
    putObject<WdRange>(r, m_state, m_doc, d.newRange(static_cast<std::size_t>(s), static_cast<std::size_t>(e)));
  });
}

HRESULT WdDocument::get_Saved(VARIANT* r) {
  return guard([&] { put(r, Variant(doc().saved())); });
}

HRESULT WdDocument::get_ProtectionType(VARIANT* r) {
  return guard([&] { put(r, Variant(static_cast<int>(doc().protectionType()))); });
}

// ---- Fields -----------------------------------------------------------------------

const DispatchMap<WdFields>& WdFields::dispatchMap() {
  static const DispatchMap<WdFields> map{QDX_DISP_METHOD(WdFields, Item), QDX_DISP_GET(WdFields, Count)};
  return map;
}

HRESULT WdFields::Item(VARIANT index, VARIANT* r) {
  return guard([&] {
    required(index, "Index");
    const LONG i = number(index, "Index", 0);
    const auto fields = live(m_state, m_doc).fields();
    if (i < 1 || i > static_cast<LONG>(fields.size()))
      throw WordError(err::kNoSuchMember, "The requested member of the collection does not exist.");
    putObject<WdField>(r, m_state, m_doc, fields[static_cast<std::size_t>(i - 1)].key());
  });
}

HRESULT WdFields::get_Count(VARIANT* r) {
  return guard([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).fields().size()))); });
}

const DispatchMap<WdField>& WdField::dispatchMap() {
  static const DispatchMap<WdField> map{QDX_DISP_GET(WdField, Type), QDX_DISP_GET(WdField, Code),
                                        QDX_DISP_METHOD(WdField, Select), QDX_DISP_METHOD(WdField, Delete),
                                        QDX_DISP_METHOD(WdField, Update)};
  return map;
}

HRESULT WdField::get_Type(VARIANT* r) {
  return guard([&] { put(r, Variant(fieldTypeOf(fieldCode(live(m_state, m_doc).fieldByKey(m_key))))); });
}

HRESULT WdField::get_Code(VARIANT* r) {
  return guard([&] {
    live(m_state, m_doc).fieldByKey(m_key);
    putObject<WdFieldCode>(r, m_state, m_doc, m_key);
  });
}

HRESULT WdField::Select(VARIANT*) {
  return guard([&] {
    WordDocument& d = live(m_state, m_doc);
    d.fieldByKey(m_key);
    const auto span = d.story().fieldSpan(m_key);
    auto selection = d.selection();
    selection->start = span ? span->first : 0;
    selection->end = span ? span->second : 0;
    selection->selectedField = m_key;
    m_state->activate(m_doc);
  });
}

HRESULT WdField::Delete(VARIANT*) {
  return guard([&] { live(m_state, m_doc).deleteFieldByKey(m_key); });
}

HRESULT WdField::Update(VARIANT* r) {
  return guard([&] {
    WordDocument& d = live(m_state, m_doc);
    const FieldNodes field = d.fieldByKey(m_key);
    MergeFieldSpec spec;
    // A merge field with no record to show displays its name in chevrons.
    if (parseMergeField(fieldCode(field), spec))
      d.setFieldResultByKey(m_key, u"\u00AB" + spec.name + u"\u00BB");
    put(r, Variant(true));
  });
}

const DispatchMap<WdFieldCode>& WdFieldCode::dispatchMap() {
  static const DispatchMap<WdFieldCode> map{QDX_DISP_GET(WdFieldCode, Text), QDX_DISP_PUT(WdFieldCode, Text)};
  return map;
}

HRESULT WdFieldCode::get_Text(VARIANT* r) {
  return guard([&] { put(r, Variant(fieldCode(live(m_state, m_doc).fieldByKey(m_key)))); });
}

HRESULT WdFieldCode::put_Text(VARIANT v) {
  return guard([&] { live(m_state, m_doc).setFieldCodeByKey(m_key, text(v, "Text")); });
}

// ---- Range and Selection ------------------------------------------------------------

template <typename D, typename I>
WordDocument& RangeBase<D, I>::doc() {
  return live(m_state, m_doc);
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Text(VARIANT* r) {
  return this->guard([&] { put(r, Variant(doc().story().textOf(m_ends->start, m_ends->end))); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::put_Text(VARIANT v) {
  return this->guard([&] { doc().setText(*m_ends, text(v, "Text")); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Start(VARIANT* r) {
  return this->guard([&] { put(r, Variant(static_cast<int>(m_ends->start))); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_End(VARIANT* r) {
  return this->guard([&] { put(r, Variant(static_cast<int>(m_ends->end))); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::InsertAfter(VARIANT t, VARIANT*) {
  return this->guard([&] { doc().insertAfter(*m_ends, text(t, "Text")); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::InsertParagraphAfter(VARIANT*) {
  return this->guard([&] { doc().insertAfter(*m_ends, u"\r"); });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::Collapse(VARIANT direction, VARIANT*) {
  return this->guard([&] {
    doc();
    // wdCollapseStart (1, the default) or wdCollapseEnd (0).
    if (number(direction, "Direction", 1) == 0)
      m_ends->start = m_ends->end;
    else
      m_ends->end = m_ends->start;
    m_ends->selectedField = {};
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::Select(VARIANT*) {
  return this->guard([&] {
    WordDocument& d = doc();
    auto selection = d.selection();
    if (selection != m_ends) *selection = RangeEnds{m_ends->start, m_ends->end, m_ends->selectedField};
    m_state->activate(m_doc);
  });
}

template <typename D, typename I>
HRESULT RangeBase<D, I>::get_Find(VARIANT* r) {
  return this->guard([&] {
    doc();
    putObject<WdFind>(r, m_state, m_doc, m_ends, std::is_same_v<D, WdSelection>);
  });
}

const DispatchMap<WdRange>& WdRange::dispatchMap() {
  static const DispatchMap<WdRange> map{
      QDX_DISP_GET(WdRange, Text),        QDX_DISP_PUT(WdRange, Text),   QDX_DISP_GET(WdRange, Start),
      QDX_DISP_GET(WdRange, End),         QDX_DISP_METHOD(WdRange, InsertAfter),
      QDX_DISP_METHOD(WdRange, InsertParagraphAfter), QDX_DISP_METHOD(WdRange, Collapse),
      QDX_DISP_METHOD(WdRange, Select),   QDX_DISP_GET(WdRange, Find),
  };
  return map;
}

const DispatchMap<WdSelection>& WdSelection::dispatchMap() {
  static const DispatchMap<WdSelection> map{
      QDX_DISP_GET(WdSelection, Text),      QDX_DISP_PUT(WdSelection, Text),   QDX_DISP_GET(WdSelection, Start),
      QDX_DISP_GET(WdSelection, End),       QDX_DISP_METHOD(WdSelection, InsertAfter),
      QDX_DISP_METHOD(WdSelection, InsertParagraphAfter), QDX_DISP_METHOD(WdSelection, Collapse),
      QDX_DISP_METHOD(WdSelection, Select), QDX_DISP_GET(WdSelection, Find),   QDX_DISP_GET(WdSelection, Range),
  };
  return map;
}

HRESULT WdSelection::get_Range(VARIANT* r) {
  return guard([&] {
    WordDocument& d = doc();
    putObject<WdRange>(r, m_state, m_doc, d.newRange(m_ends->start, m_ends->end));
  });
}

// ---- Find -----------------------------------------------------------------------

namespace {

// Word's special characters in find and replace texts.
std::u16string unescapeFind(const std::u16string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'^' && i + 1 < s.size()) {
      const char16_t c = s[i + 1];
      const char16_t mapped = c == u'p' ? u'\r' : c == u't' ? u'\t' : c == u'l' ? u'\v' : c == u'^' ? u'^' : 0;
      if (mapped) {
        out.push_back(mapped);
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

const DispatchMap<WdFind>& WdFind::dispatchMap() {
  static const DispatchMap<WdFind> map{QDX_DISP_METHOD(WdFind, Execute), QDX_DISP_GET(WdFind, Found),
                                       QDX_DISP_METHOD(WdFind, ClearFormatting), QDX_DISP_GET(WdFind, Text),
                                       QDX_DISP_PUT(WdFind, Text)};
  return map;
}

HRESULT WdFind::Execute(VARIANT findText, VARIANT matchCase, VARIANT matchWholeWord, VARIANT matchWildcards,
                        VARIANT, VARIANT, VARIANT forward, VARIANT wrap, VARIANT, VARIANT replaceWith,
                        VARIANT replace, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT* r) {
  return guard([&] {
    live(m_state, m_doc);
    if (flag(matchWildcards, "MatchWildcards", false))
      throw WordError(err::kNotAvailable, "Searches with wildcards are not available.");
    if (given(findText)) m_text = text(findText, "FindText");
    const std::u16string what = unescapeFind(m_text);
    const std::u16string with = unescapeFind(text(replaceWith, "ReplaceWith"));
    const LONG mode = number(replace, "Replace", 0);  // wdReplaceNone, wdReplaceOne, wdReplaceAll
    const bool ahead = flag(forward, "Forward", true);
    const bool wrapAround = number(wrap, "Wrap", 0) == 1;  // wdFindContinue
    FindOptions options{flag(matchCase, "MatchCase", false), flag(matchWholeWord, "MatchWholeWord", false)};

    WordDocument& d = *m_doc;
    const std::size_t length = d.storyLength();
    // A collapsed selection searches on from where it stands; anything else
    // searches inside itself.
    std::size_t from = m_ends->start, to = m_ends->end;
    bool inside = from != to;
    if (!inside) {
      if (ahead)
        to = length;
      else
        from = 0;
    }
    auto hit = d.story().find(what, from, to, ahead, options);
    if (!hit && wrapAround) {
      hit = d.story().find(what, 0, length, ahead, options);
      inside = false;
    }
    m_found = hit.has_value();
    if (hit) {
      m_ends->selectedField = {};
      m_ends->start = hit->first;
      m_ends->end = hit->second;
      // Replacing moves the end of a range's scope by what each replacement adds.
      auto replace = [&] {
        const std::size_t removed = m_ends->end - m_ends->start;
        d.setText(*m_ends, with);
        to = to - removed + (m_ends->end - m_ends->start);
      };
      if (mode != 0) {
        replace();
        if (mode == 2) {
          // Replace all: on through the rest of the scope, the range ending on the last.
          for (;;) {
            auto more = d.story().find(what, m_ends->end, inside ? to : d.storyLength(), true, options);
            if (!more) break;
            m_ends->start = more->first;
            m_ends->end = more->second;
            replace();
          }
        }
      }
    }
    put(r, Variant(m_found));
  });
}

HRESULT WdFind::get_Found(VARIANT* r) {
  return guard([&] { put(r, Variant(m_found)); });
}

HRESULT WdFind::ClearFormatting(VARIANT*) { return S_OK; }

HRESULT WdFind::get_Text(VARIANT* r) {
  return guard([&] { put(r, Variant(m_text)); });
}

HRESULT WdFind::put_Text(VARIANT v) {
  return guard([&] { m_text = text(v, "Text"); });
}

// ---- Characters -------------------------------------------------------------------

const DispatchMap<WdCharacters>& WdCharacters::dispatchMap() {
  static const DispatchMap<WdCharacters> map{QDX_DISP_GET(WdCharacters, Count), QDX_DISP_GET(WdCharacters, Last),
                                             QDX_DISP_GET(WdCharacters, First)};
  return map;
}

HRESULT WdCharacters::get_Count(VARIANT* r) {
  return guard([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).storyLength()))); });
}

HRESULT WdCharacters::get_Last(VARIANT* r) {
  return guard([&] {
    WordDocument& d = live(m_state, m_doc);
    const std::size_t n = d.storyLength();
    putObject<WdRange>(r, m_state, m_doc, d.newRange(n - 1, n));
  });
}

HRESULT WdCharacters::get_First(VARIANT* r) {
  return guard([&] { putObject<WdRange>(r, m_state, m_doc, live(m_state, m_doc).newRange(0, 1)); });
}

// ---- MailMerge --------------------------------------------------------------------

const DispatchMap<WdMailMerge>& WdMailMerge::dispatchMap() {
  static const DispatchMap<WdMailMerge> map{
      QDX_DISP_METHOD(WdMailMerge, OpenDataSource), QDX_DISP_GET(WdMailMerge, SuppressBlankLines),
      QDX_DISP_PUT(WdMailMerge, SuppressBlankLines), QDX_DISP_GET(WdMailMerge, Destination),
      QDX_DISP_PUT(WdMailMerge, Destination),        QDX_DISP_GET(WdMailMerge, DataSource),
      QDX_DISP_METHOD(WdMailMerge, Execute),
  };
  return map;
}

HRESULT WdMailMerge::OpenDataSource(VARIANT name, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                                    VARIANT, VARIANT, VARIANT, VARIANT connection, VARIANT sqlStatement,
                                    VARIANT sqlStatement1, VARIANT, VARIANT, VARIANT*) {
  return guard([&] {
    // Word takes a long statement in two pieces.
    const std::u16string sql = text(sqlStatement, "SQLStatement") + text(sqlStatement1, "SQLStatement1");
    live(m_state, m_doc).openDataSource(text(name, "Name"), text(connection, "Connection"), sql);
  });
}

HRESULT WdMailMerge::get_SuppressBlankLines(VARIANT* r) {
  return guard([&] { put(r, Variant(live(m_state, m_doc).mailMerge().suppressBlankLines)); });
}

HRESULT WdMailMerge::put_SuppressBlankLines(VARIANT v) {
  return guard([&] { live(m_state, m_doc).mailMerge().suppressBlankLines = flag(v, "SuppressBlankLines", true); });
}

HRESULT WdMailMerge::get_Destination(VARIANT* r) {
  return guard([&] { put(r, Variant(live(m_state, m_doc).mailMerge().destination)); });
}

HRESULT WdMailMerge::put_Destination(VARIANT v) {
  return guard([&] {
    const LONG destination = number(v, "Destination", 0);
    if (destination < 0 || destination > 3) throw WordError(err::kBadArgument, "The value is out of range.");
    live(m_state, m_doc).mailMerge().destination = destination;
  });
}

HRESULT WdMailMerge::get_DataSource(VARIANT* r) {
  return guard([&] {
    live(m_state, m_doc);
    putObject<WdMailMergeDataSource>(r, m_state, m_doc);
  });
}

HRESULT WdMailMerge::Execute(VARIANT, VARIANT*) {
  return guard([&] {
    live(m_state, m_doc);
    Doc merged = live(m_state, m_doc).executeMerge(u"Letters" + utf8ToUtf16(std::to_string(++m_state->merged)));
    m_state->activate(merged);
  });
}

const DispatchMap<WdMailMergeDataSource>& WdMailMergeDataSource::dispatchMap() {
  static const DispatchMap<WdMailMergeDataSource> map{
      QDX_DISP_GET(WdMailMergeDataSource, ActiveRecord), QDX_DISP_PUT(WdMailMergeDataSource, ActiveRecord),
      QDX_DISP_GET(WdMailMergeDataSource, FirstRecord),  QDX_DISP_PUT(WdMailMergeDataSource, FirstRecord),
      QDX_DISP_GET(WdMailMergeDataSource, LastRecord),   QDX_DISP_PUT(WdMailMergeDataSource, LastRecord),
      QDX_DISP_GET(WdMailMergeDataSource, RecordCount),
  };
  return map;
}

HRESULT WdMailMergeDataSource::get_ActiveRecord(VARIANT* r) {
  return guard([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).mailMerge().activeRecord))); });
}

HRESULT WdMailMergeDataSource::put_ActiveRecord(VARIANT v) {
  return guard([&] { live(m_state, m_doc).setActiveRecord(number(v, "ActiveRecord", -4)); });
}

HRESULT WdMailMergeDataSource::get_FirstRecord(VARIANT* r) {
  return guard([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).mailMerge().firstRecord))); });
}

HRESULT WdMailMergeDataSource::put_FirstRecord(VARIANT v) {
  return guard([&] { live(m_state, m_doc).mailMerge().firstRecord = number(v, "FirstRecord", 1); });
}

HRESULT WdMailMergeDataSource::get_LastRecord(VARIANT* r) {
  return guard([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).mailMerge().lastRecord))); });
}

HRESULT WdMailMergeDataSource::put_LastRecord(VARIANT v) {
  return guard([&] { live(m_state, m_doc).mailMerge().lastRecord = number(v, "LastRecord", -16); });
}

HRESULT WdMailMergeDataSource::get_RecordCount(VARIANT* r) {
  return guard([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).recordCount()))); });
}

// ---- Custom document properties -------------------------------------------------

const DispatchMap<WdDocumentProperties>& WdDocumentProperties::dispatchMap() {
  static const DispatchMap<WdDocumentProperties> map{QDX_DISP_METHOD(WdDocumentProperties, Item),
                                                     QDX_DISP_GET(WdDocumentProperties, Count)};
  return map;
}

HRESULT WdDocumentProperties::Item(VARIANT index, VARIANT* r) {
  return guard([&] {
    required(index, "Index");
    WordDocument& d = live(m_state, m_doc);
    const int count = d.customPropertyCount();
    int found = 0;
    if (deref(index).vt == VT_BSTR) {
      const std::u16string name = text(index, "Index");
      for (int i = 1; i <= count && !found; ++i)
        if (sameName(d.customPropertyName(i), name)) found = i;
    } else {
      const LONG i = number(index, "Index", 0);
      if (i >= 1 && i <= count) found = static_cast<int>(i);
    }
    if (!found) throw WordError(err::kNoSuchMember, "The requested member of the collection does not exist.");
    putObject<WdDocumentProperty>(r, m_state, m_doc, found);
  });
}

HRESULT WdDocumentProperties::get_Count(VARIANT* r) {
  return guard([&] { put(r, Variant(live(m_state, m_doc).customPropertyCount())); });
}

const DispatchMap<WdDocumentProperty>& WdDocumentProperty::dispatchMap() {
  static const DispatchMap<WdDocumentProperty> map{QDX_DISP_GET(WdDocumentProperty, Value),
                                                   QDX_DISP_PUT(WdDocumentProperty, Value),
                                                   QDX_DISP_GET(WdDocumentProperty, Name)};
  return map;
}

HRESULT WdDocumentProperty::get_Value(VARIANT* r) {
  return guard([&] {
    const PropertyValue v = live(m_state, m_doc).customPropertyValue(m_index);
    switch (v.type) {
      case PropertyValue::Type::String: put(r, Variant(v.text)); break;
      case PropertyValue::Type::Int: put(r, Variant(static_cast<int>(v.integer))); break;
      case PropertyValue::Type::Double: put(r, Variant(v.number)); break;
      case PropertyValue::Type::Bool: put(r, Variant(v.flag)); break;
      case PropertyValue::Type::Date: put(r, Variant::fromDate(v.number)); break;
    }
  });
}

HRESULT WdDocumentProperty::put_Value(VARIANT value) {
  return guard([&] {
    // The property keeps its type; the value is converted to it.
    WordDocument& d = live(m_state, m_doc);
    PropertyValue v = d.customPropertyValue(m_index);
    switch (v.type) {
      case PropertyValue::Type::String: v.text = text(value, "Value"); break;
      case PropertyValue::Type::Int: v.integer = number(value, "Value", 0); break;
      case PropertyValue::Type::Bool: v.flag = flag(value, "Value", false); break;
      case PropertyValue::Type::Double:
      case PropertyValue::Type::Date:
        try {
          v.number = v.type == PropertyValue::Type::Date ? Variant(deref(value)).toDate()
                                                         : Variant(deref(value)).toDouble();
        } catch (...) {
          mismatch("Value");
        }
        break;
    }
    d.setCustomPropertyValue(m_index, v);
  });
}

HRESULT WdDocumentProperty::get_Name(VARIANT* r) {
  return guard([&] { put(r, Variant(live(m_state, m_doc).customPropertyName(m_index))); });
}

// ---- Options and WordBasic ------------------------------------------------------

namespace {

constexpr const char* kOptionAscii[] = {
    "AllowFastSave",          "BackgroundSave",           "CheckGrammarAsYouType",
    "CheckGrammarWithSpelling", "CheckSpellingAsYouType", "CreateBackup",
    "DefaultOpenFormat",      "SaveNormalPrompt",         "SavePropertiesPrompt",
    "ShowReadabilityStatistics", "SuggestSpellingCorrections", "BackgroundOpen",
    "FormatScanning",         "LocalNetworkFile",         "PromptUpdateStyle",
    "ShowFormatError",        "WarnBeforeSavingPrintingSendingMarkup", "PrintBackground",
};
static_assert(std::size(kOptionAscii) == std::size(kOptionNames));

template <std::size_t I>
HRESULT optionGet(WdOptions& self, VARIANT* args, UINT count) {
  if (count != 1) return DISP_E_BADPARAMCOUNT;
  VARIANT* result = args[0].vt == (VT_BYREF | VT_VARIANT) ? args[0].pvarVal : &args[0];
  return self.getOption(kOptionNames[I], result);
}

template <std::size_t I>
HRESULT optionPut(WdOptions& self, VARIANT* args, UINT count) {
  if (count != 1) return DISP_E_BADPARAMCOUNT;
  return self.putOption(kOptionNames[I], args[0]);
}

template <std::size_t... I>
DispatchMap<WdOptions> optionMap(std::index_sequence<I...>) {
  DispatchMap<WdOptions> map;
  ((map.push_back({kOptionAscii[I], tlb::InvokeKind::PropGet, &optionGet<I>}),
    map.push_back({kOptionAscii[I], tlb::InvokeKind::PropPut, &optionPut<I>})),
   ...);
  return map;
}

}  // namespace

const DispatchMap<WdOptions>& WdOptions::dispatchMap() {
  static const DispatchMap<WdOptions> map = optionMap(std::make_index_sequence<std::size(kOptionAscii)>{});
  return map;
}

HRESULT WdOptions::getOption(const char16_t* name, VARIANT* r) {
  return guard([&] {
    m_state->checkRunning();
    put(r, m_state->options.at(name));
  });
}

HRESULT WdOptions::putOption(const char16_t* name, const VARIANT& v) {
  return guard([&] {
    m_state->checkRunning();
    Variant& stored = m_state->options.at(name);
    // Each option keeps its type: a flag or a number.
    if (stored.vt == VT_BOOL)
      stored = Variant(flag(v, "the option", false));
    else
      stored = Variant(static_cast<int>(number(v, "the option", 0)));
  });
}

const DispatchMap<WdWordBasic>& WdWordBasic::dispatchMap() {
  static const DispatchMap<WdWordBasic> map{QDX_DISP_METHOD(WdWordBasic, FilePrintSetup)};
  return map;
}

HRESULT WdWordBasic::FilePrintSetup(VARIANT printer, VARIANT, VARIANT*) {
  return guard([&] {
    m_state->checkRunning();
    required(printer, "Printer");
    // The printer is Word's own choice; the system default is left alone.
    m_state->printer = text(printer, "Printer");
  });
}

template class RangeBase<WdRange, IWdRange>;
template class RangeBase<WdSelection, IWdSelection>;

}  // namespace qdx::word::server
