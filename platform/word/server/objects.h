// The automation objects of the Word stand-in: Application and the objects
// reached from it, each a thin late-bound face over the document engine. Every
// member takes and returns Variants, as Word's do, and turns a failure into an
// automation error with Word's HRESULT and a description. One apartment thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/server/automation.h"
#include "platform/com/variant.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/server/word_typelib.h"

namespace qdx::word::server {

// What one Word application holds: its open documents (the active one last),
// its options and settings.
struct AppState {
  std::vector<std::shared_ptr<WordDocument>> documents;
  std::map<std::u16string, Variant> options;
  LONG displayAlerts = -1;  // wdAlertsAll
  bool visible = false;
  LONG automationSecurity = 1;  // msoAutomationSecurityLow
  std::u16string printer;
  bool quit = false;
  int untitled = 0, merged = 0;

  AppState();
  std::shared_ptr<WordDocument> active() const {
    return documents.empty() ? nullptr : documents.back();
  }
  bool isOpen(const WordDocument* doc) const;
  void activate(const std::shared_ptr<WordDocument>& doc);
  void close(const WordDocument* doc);
  void checkRunning() const;
};
using State = std::shared_ptr<AppState>;
using Doc = std::shared_ptr<WordDocument>;

template <typename Derived, typename Iface>
class WordObject : public com::AutomationObject<Derived, Iface> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return wordTypeLibrary(); }

  // A WordError reports Word's own code and message; anything else as any server does.
  using ErrorPolicy = ExceptionCodePolicy<WordError>;

 protected:
  std::u16string errorSource() const override { return u"Word"; }
};

class WdApplication final : public WordObject<WdApplication, IWdApplication> {
 public:
  WdApplication();
  static const com::DispatchMap<WdApplication>& dispatchMap();
  HRESULT get_Documents(VARIANT* r);
  HRESULT get_ActiveDocument(VARIANT* r);
  HRESULT get_Selection(VARIANT* r);
  HRESULT get_Options(VARIANT* r);
  HRESULT get_WordBasic(VARIANT* r);
  HRESULT get_DisplayAlerts(VARIANT* r);
  HRESULT put_DisplayAlerts(VARIANT v);
  HRESULT get_Visible(VARIANT* r);
  HRESULT put_Visible(VARIANT v);
  HRESULT get_AutomationSecurity(VARIANT* r);
  HRESULT put_AutomationSecurity(VARIANT v);
  HRESULT get_ActivePrinter(VARIANT* r);
  HRESULT put_ActivePrinter(VARIANT v);
  HRESULT Quit(VARIANT saveChanges, VARIANT originalFormat, VARIANT routeDocument, VARIANT* r);

 private:
  State m_state;
};

class WdDocuments final : public WordObject<WdDocuments, IWdDocuments> {
 public:
  explicit WdDocuments(State state) : m_state(std::move(state)) {}
  static const com::DispatchMap<WdDocuments>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);
  HRESULT Open(VARIANT fileName, VARIANT confirmConversions, VARIANT readOnly,
               VARIANT addToRecentFiles, VARIANT passwordDocument, VARIANT passwordTemplate,
               VARIANT revert, VARIANT writePasswordDocument, VARIANT writePasswordTemplate,
               VARIANT format, VARIANT encoding, VARIANT visible, VARIANT openAndRepair,
               VARIANT documentDirection, VARIANT noEncodingDialog, VARIANT xmlTransform,
               VARIANT* r);
  HRESULT Add(VARIANT templ, VARIANT newTemplate, VARIANT documentType, VARIANT visible,
              VARIANT* r);

 private:
  State m_state;
};

class WdDocument final : public WordObject<WdDocument, IWdDocument> {
 public:
  WdDocument(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdDocument>& dispatchMap();
  HRESULT get_Name(VARIANT* r);
  HRESULT get_FullName(VARIANT* r);
  HRESULT get_Fields(VARIANT* r);
  HRESULT get_MailMerge(VARIANT* r);
  HRESULT get_CustomDocumentProperties(VARIANT* r);
  HRESULT get_Characters(VARIANT* r);
  HRESULT GoTo(VARIANT what, VARIANT which, VARIANT count, VARIANT name, VARIANT* r);
  HRESULT SaveAs(VARIANT fileName, VARIANT fileFormat, VARIANT lockComments, VARIANT password,
                 VARIANT addToRecentFiles, VARIANT writePassword, VARIANT readOnlyRecommended,
                 VARIANT embedTrueTypeFonts, VARIANT saveNativePictureFormat, VARIANT saveFormsData,
                 VARIANT saveAsAOCELetter, VARIANT encoding, VARIANT insertLineBreaks,
                 VARIANT allowSubstitutions, VARIANT lineEnding, VARIANT addBiDiMarks, VARIANT* r);
  HRESULT Save(VARIANT* r);
  HRESULT Close(VARIANT saveChanges, VARIANT originalFormat, VARIANT routeDocument, VARIANT* r);
  HRESULT Activate(VARIANT* r);
  HRESULT Protect(VARIANT type, VARIANT noReset, VARIANT password, VARIANT useIRM,
                  VARIANT enforceStyleLock, VARIANT* r);
  HRESULT Range(VARIANT start, VARIANT end, VARIANT* r);
  HRESULT get_Saved(VARIANT* r);
  HRESULT get_ProtectionType(VARIANT* r);

 private:
  WordDocument& doc();
  State m_state;
  Doc m_doc;
};

class WdFields final : public WordObject<WdFields, IWdFields> {
 public:
  WdFields(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdFields>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

class WdField final : public WordObject<WdField, IWdField> {
 public:
  WdField(State state, Doc doc, pugi::xml_node key)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_key(key) {}
  static const com::DispatchMap<WdField>& dispatchMap();
  HRESULT get_Type(VARIANT* r);
  HRESULT get_Code(VARIANT* r);
  HRESULT Select(VARIANT* r);
  HRESULT Delete(VARIANT* r);
  HRESULT Update(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
  pugi::xml_node m_key;
};

class WdFieldCode final : public WordObject<WdFieldCode, IWdFieldCode> {
 public:
  WdFieldCode(State state, Doc doc, pugi::xml_node key)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_key(key) {}
  static const com::DispatchMap<WdFieldCode>& dispatchMap();
  HRESULT get_Text(VARIANT* r);
  HRESULT put_Text(VARIANT v);

 private:
  State m_state;
  Doc m_doc;
  pugi::xml_node m_key;
};

// Range and Selection share their members; the selection is the document's own
// range and may select a whole field.
template <typename Derived, typename Iface>
class RangeBase : public WordObject<Derived, Iface> {
 public:
  HRESULT get_Text(VARIANT* r);
  HRESULT put_Text(VARIANT v);
  HRESULT get_Start(VARIANT* r);
  HRESULT get_End(VARIANT* r);
  HRESULT InsertAfter(VARIANT text, VARIANT* r);
  HRESULT InsertParagraphAfter(VARIANT* r);
  HRESULT Collapse(VARIANT direction, VARIANT* r);
  HRESULT Select(VARIANT* r);
  HRESULT get_Find(VARIANT* r);

 protected:
  RangeBase(State state, Doc doc, std::shared_ptr<RangeEnds> ends)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_ends(std::move(ends)) {}
  WordDocument& doc();
  State m_state;
  Doc m_doc;
  std::shared_ptr<RangeEnds> m_ends;
};

class WdRange final : public RangeBase<WdRange, IWdRange> {
 public:
  WdRange(State state, Doc doc, std::shared_ptr<RangeEnds> ends)
      : RangeBase(std::move(state), std::move(doc), std::move(ends)) {}
  static const com::DispatchMap<WdRange>& dispatchMap();
};

class WdSelection final : public RangeBase<WdSelection, IWdSelection> {
 public:
  WdSelection(State state, Doc doc) : RangeBase(std::move(state), doc, doc->selection()) {}
  static const com::DispatchMap<WdSelection>& dispatchMap();
  HRESULT get_Range(VARIANT* r);
};

class WdFind final : public WordObject<WdFind, IWdFind> {
 public:
  WdFind(State state, Doc doc, std::shared_ptr<RangeEnds> ends, bool selection)
      : m_state(std::move(state)),
        m_doc(std::move(doc)),
        m_ends(std::move(ends)),
        m_selection(selection) {}
  static const com::DispatchMap<WdFind>& dispatchMap();
  HRESULT Execute(VARIANT findText, VARIANT matchCase, VARIANT matchWholeWord,
                  VARIANT matchWildcards, VARIANT matchSoundsLike, VARIANT matchAllWordForms,
                  VARIANT forward, VARIANT wrap, VARIANT format, VARIANT replaceWith,
                  VARIANT replace, VARIANT matchKashida, VARIANT matchDiacritics,
                  VARIANT matchAlefHamza, VARIANT matchControl, VARIANT* r);
  HRESULT get_Found(VARIANT* r);
  HRESULT ClearFormatting(VARIANT* r);
  HRESULT get_Text(VARIANT* r);
  HRESULT put_Text(VARIANT v);

 private:
  State m_state;
  Doc m_doc;
  std::shared_ptr<RangeEnds> m_ends;
  bool m_selection;
  bool m_found = false;
  std::u16string m_text;
};

class WdCharacters final : public WordObject<WdCharacters, IWdCharacters> {
 public:
  WdCharacters(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdCharacters>& dispatchMap();
  HRESULT get_Count(VARIANT* r);
  HRESULT get_Last(VARIANT* r);
  HRESULT get_First(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

class WdMailMerge final : public WordObject<WdMailMerge, IWdMailMerge> {
 public:
  WdMailMerge(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdMailMerge>& dispatchMap();
  HRESULT OpenDataSource(VARIANT name, VARIANT format, VARIANT confirmConversions, VARIANT readOnly,
                         VARIANT linkToSource, VARIANT addToRecentFiles, VARIANT passwordDocument,
                         VARIANT passwordTemplate, VARIANT revert, VARIANT writePasswordDocument,
                         VARIANT writePasswordTemplate, VARIANT connection, VARIANT sqlStatement,
                         VARIANT sqlStatement1, VARIANT openExclusive, VARIANT subType, VARIANT* r);
  HRESULT get_SuppressBlankLines(VARIANT* r);
  HRESULT put_SuppressBlankLines(VARIANT v);
  HRESULT get_Destination(VARIANT* r);
  HRESULT put_Destination(VARIANT v);
  HRESULT get_DataSource(VARIANT* r);
  HRESULT Execute(VARIANT pause, VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

class WdMailMergeDataSource final
    : public WordObject<WdMailMergeDataSource, IWdMailMergeDataSource> {
 public:
  WdMailMergeDataSource(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdMailMergeDataSource>& dispatchMap();
  HRESULT get_ActiveRecord(VARIANT* r);
  HRESULT put_ActiveRecord(VARIANT v);
  HRESULT get_FirstRecord(VARIANT* r);
  HRESULT put_FirstRecord(VARIANT v);
  HRESULT get_LastRecord(VARIANT* r);
  HRESULT put_LastRecord(VARIANT v);
  HRESULT get_RecordCount(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

class WdDocumentProperties final : public WordObject<WdDocumentProperties, IWdDocumentProperties> {
 public:
  WdDocumentProperties(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdDocumentProperties>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

class WdDocumentProperty final : public WordObject<WdDocumentProperty, IWdDocumentProperty> {
 public:
  WdDocumentProperty(State state, Doc doc, int index)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_index(index) {}
  static const com::DispatchMap<WdDocumentProperty>& dispatchMap();
  HRESULT get_Value(VARIANT* r);
  HRESULT put_Value(VARIANT v);
  HRESULT get_Name(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
  int m_index;
};

class WdOptions final : public WordObject<WdOptions, IWdOptions> {
 public:
  explicit WdOptions(State state) : m_state(std::move(state)) {}
  static const com::DispatchMap<WdOptions>& dispatchMap();
  HRESULT getOption(const char16_t* name, VARIANT* r);
  HRESULT putOption(const char16_t* name, const VARIANT& v);

 private:
  State m_state;
};

class WdWordBasic final : public WordObject<WdWordBasic, IWdWordBasic> {
 public:
  explicit WdWordBasic(State state) : m_state(std::move(state)) {}
  static const com::DispatchMap<WdWordBasic>& dispatchMap();
  HRESULT FilePrintSetup(VARIANT printer, VARIANT doNotSetAsSysDefault, VARIANT* r);

 private:
  State m_state;
};

}  // namespace qdx::word::server
