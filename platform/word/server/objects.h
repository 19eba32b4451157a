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
#include "platform/com/inplace_widget.h"
#include "platform/com/server/automation.h"
#include "platform/com/variant.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/pdf_renderer.h"
#include "platform/word/engine/tables.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/server/word_typelib.h"

namespace qdx::word::server {

constexpr HRESULT kDisconnectedApplication =
    static_cast<HRESULT>(0x80010108);  // RPC_E_DISCONNECTED

// What one Word application holds: its open documents (the active one last),
// its options and settings.
struct AppState {
  std::vector<std::shared_ptr<WordDocument>> documents;
  // Started at the first print or conversion, ended with the application.
  std::unique_ptr<PdfRenderer> renderer;
  std::map<std::u16string, Variant> options;
  LONG displayAlerts = -1;  // wdAlertsAll
  bool visible = false;
  LONG automationSecurity = 1;  // msoAutomationSecurityLow
  std::u16string printer;
  bool screenUpdating = true;
  LONG browserTarget = 1;  // wdBrowsePage
  bool quit = false;
  // The application object, for Document.Application; cleared when it goes.
  IDispatch* application = nullptr;
  int untitled = 0, merged = 0;

  AppState();
  ~AppState();
  PdfRenderer& pdfRenderer();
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

template <typename Derived, typename Iface, typename... Extra>
class WordObject : public com::AutomationObject<Derived, Iface, Extra...> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return wordTypeLibrary(); }

  // An AutomationError reports Word's own code and message; anything else as any server does.
  using ErrorPolicy = com::AutomationErrorPolicy;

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
  HRESULT get_ScreenUpdating(VARIANT* r);
  HRESULT put_ScreenUpdating(VARIANT v);
  HRESULT get_Browser(VARIANT* r);
  ~WdApplication();

 private:
  // A visible Word is one the user works in: it is registered as running then.
  void setRunningRegistration(bool registered);

  State m_state;
  DWORD m_runningCookie = 0;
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

// Also shows itself in a window of its caller (IInPlaceWidget): a view of the document.
class WdDocument final : public WordObject<WdDocument, IWdDocument, IInPlaceWidget> {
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
  HRESULT get_Application(VARIANT* r);
  HRESULT get_Hyperlinks(VARIANT* r);
  HRESULT PrintOut(VARIANT background, VARIANT append, VARIANT range, VARIANT outputFileName,
                   VARIANT from, VARIANT to, VARIANT item, VARIANT copies, VARIANT pages,
                   VARIANT pageType, VARIANT printToFile, VARIANT collate, VARIANT fileName,
                   VARIANT activePrinterMacGX, VARIANT manualDuplexPrint, VARIANT printZoomColumn,
                   VARIANT printZoomRow, VARIANT printZoomPaperWidth, VARIANT printZoomPaperHeight,
                   VARIANT* r);
  HRESULT get_ActiveWindow(VARIANT* r);
  HRESULT get_ShowGrammaticalErrors(VARIANT* r);
  HRESULT put_ShowGrammaticalErrors(VARIANT v);
  HRESULT get_ShowSpellingErrors(VARIANT* r);
  HRESULT put_ShowSpellingErrors(VARIANT v);
  HRESULT get_Bookmarks(VARIANT* r);

  // IInPlaceWidget
  HRESULT STDMETHODCALLTYPE CreateInPlaceWidget(QWidget* parent, QWidget** widget) override;

 private:
  WordDocument& doc();
  State m_state;
  Doc m_doc;
};

// ---- the document's window ----------------------------------------------------------
// Window, View and Zoom read and write the document's window settings, which a
// view of the document follows; Browser is the application's.

class WdWindow final : public WordObject<WdWindow, IWdWindow> {
 public:
  WdWindow(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdWindow>& dispatchMap();
  HRESULT get_View(VARIANT* r);
  HRESULT get_DisplayRulers(VARIANT* r);
  HRESULT put_DisplayRulers(VARIANT v);
  HRESULT get_VerticalPercentScrolled(VARIANT* r);
  HRESULT put_VerticalPercentScrolled(VARIANT v);
  HRESULT get_HorizontalPercentScrolled(VARIANT* r);
  HRESULT put_HorizontalPercentScrolled(VARIANT v);

 private:
  State m_state;
  Doc m_doc;
};

class WdView final : public WordObject<WdView, IWdView> {
 public:
  WdView(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdView>& dispatchMap();
  HRESULT get_Type(VARIANT* r);
  HRESULT put_Type(VARIANT v);
  HRESULT get_Zoom(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

class WdZoom final : public WordObject<WdZoom, IWdZoom> {
 public:
  WdZoom(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdZoom>& dispatchMap();
  HRESULT get_PageFit(VARIANT* r);
  HRESULT put_PageFit(VARIANT v);

 private:
  State m_state;
  Doc m_doc;
};

class WdBrowser final : public WordObject<WdBrowser, IWdBrowser> {
 public:
  explicit WdBrowser(State state) : m_state(std::move(state)) {}
  static const com::DispatchMap<WdBrowser>& dispatchMap();
  HRESULT get_Target(VARIANT* r);
  HRESULT put_Target(VARIANT v);

 private:
  State m_state;
};

class WdFields final : public WordObject<WdFields, IWdFields> {
 public:
  WdFields(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdFields>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);
  // Merge fields (type 59) only.
  HRESULT Add(VARIANT range, VARIANT type, VARIANT text, VARIANT preserveFormatting, VARIANT* r);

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
  HRESULT get_Application(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
  pugi::xml_node m_key;
};

class WdBookmarks final : public WordObject<WdBookmarks, IWdBookmarks> {
 public:
  WdBookmarks(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdBookmarks>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT Add(VARIANT name, VARIANT range, VARIANT* r);
  HRESULT Exists(VARIANT name, VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

// A bookmark by its name: it follows the document's marks of that name.
class WdBookmark final : public WordObject<WdBookmark, IWdBookmark> {
 public:
  WdBookmark(State state, Doc doc, std::u16string name)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_name(std::move(name)) {}
  static const com::DispatchMap<WdBookmark>& dispatchMap();
  HRESULT get_Name(VARIANT* r);
  HRESULT Select(VARIANT* r);
  HRESULT Delete(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
  std::u16string m_name;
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
  HRESULT ConvertToTable(VARIANT separator, VARIANT numRows, VARIANT numColumns,
                         VARIANT initialColumnWidth, VARIANT format, VARIANT applyBorders,
                         VARIANT applyShading, VARIANT applyFont, VARIANT applyColor,
                         VARIANT applyHeadingRows, VARIANT applyLastRow, VARIANT applyFirstColumn,
                         VARIANT applyLastColumn, VARIANT autoFit, VARIANT autoFitBehavior,
                         VARIANT defaultTableBehavior, VARIANT* r);
  HRESULT get_ListFormat(VARIANT* r);
  HRESULT get_InlineShapes(VARIANT* r);
  HRESULT get_Hyperlinks(VARIANT* r);
  HRESULT InsertFile(VARIANT fileName, VARIANT range, VARIANT confirmConversions, VARIANT link,
                     VARIANT attachment, VARIANT* r);
  HRESULT get_ParagraphFormat(VARIANT* r);
  HRESULT get_Font(VARIANT* r);

  const std::shared_ptr<RangeEnds>& ends() const { return m_ends; }
  const Doc& document() const { return m_doc; }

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
  // Types 1 (number), 2 (Boolean), 3 (date), 4 (text) and 5 (float), not linked.
  HRESULT Add(VARIANT name, VARIANT linkToContent, VARIANT type, VARIANT value, VARIANT linkSource,
              VARIANT* r);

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
  HRESULT get_Type(VARIANT* r);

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

// Word's global template "Normal.dot" in the user's "AppData/Microsoft/Templates"
// folder (AppData as the shell folders name it): a blank one is written when missing.
// Returns its path; throws when it cannot be written.
std::filesystem::path ensureNormalTemplate();

// Selection.InsertFile and Range.InsertFile: the file's content in place of the range.
void insertFile(WordDocument& doc, RangeEnds& range, const std::filesystem::path& file,
                AppState& app);
// The range an Anchor or Range argument stands for: a Range, the Selection or an
// InlineShape of the same document.
std::shared_ptr<RangeEnds> rangeArgument(const VARIANT& v, const Doc& doc, const char* what);

// ---- tables -------------------------------------------------------------------

// What the table objects share: the table they point into, checked to be still
// in the document before each use.
struct TableRef {
  State state;
  Doc doc;
  pugi::xml_node table;
  WordDocument& live() const;  // throws when the document or the table is gone
};

class WdTable final : public WordObject<WdTable, IWdTable> {
 public:
  explicit WdTable(TableRef ref) : m_ref(std::move(ref)) {}
  static const com::DispatchMap<WdTable>& dispatchMap();
  HRESULT get_Columns(VARIANT* r);
  HRESULT get_Rows(VARIANT* r);
  HRESULT AutoFitBehavior(VARIANT behavior, VARIANT* r);
  HRESULT get_Range(VARIANT* r);
  HRESULT Select(VARIANT* r);

 private:
  TableRef m_ref;
};

class WdColumns final : public WordObject<WdColumns, IWdColumns> {
 public:
  explicit WdColumns(TableRef ref) : m_ref(std::move(ref)) {}
  static const com::DispatchMap<WdColumns>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);

 private:
  TableRef m_ref;
};

class WdColumn final : public WordObject<WdColumn, IWdColumn> {
 public:
  WdColumn(TableRef ref, int index) : m_ref(std::move(ref)), m_index(index) {}
  static const com::DispatchMap<WdColumn>& dispatchMap();
  HRESULT get_Width(VARIANT* r);
  HRESULT put_Width(VARIANT v);
  HRESULT SetWidth(VARIANT columnWidth, VARIANT rulerStyle, VARIANT* r);
  HRESULT Select(VARIANT* r);
  HRESULT get_Index(VARIANT* r);

 private:
  TableRef m_ref;
  int m_index;
};

class WdRows final : public WordObject<WdRows, IWdRows> {
 public:
  explicit WdRows(TableRef ref) : m_ref(std::move(ref)) {}
  static const com::DispatchMap<WdRows>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);

 private:
  TableRef m_ref;
};

class WdRow final : public WordObject<WdRow, IWdRow> {
 public:
  WdRow(TableRef ref, int index) : m_ref(std::move(ref)), m_index(index) {}
  static const com::DispatchMap<WdRow>& dispatchMap();
  HRESULT get_Range(VARIANT* r);
  HRESULT get_Shading(VARIANT* r);
  HRESULT get_Cells(VARIANT* r);
  HRESULT get_Index(VARIANT* r);

 private:
  TableRef m_ref;
  int m_index;
};

class WdCells final : public WordObject<WdCells, IWdCells> {
 public:
  WdCells(TableRef ref, int row) : m_ref(std::move(ref)), m_row(row) {}
  static const com::DispatchMap<WdCells>& dispatchMap();
  HRESULT Item(VARIANT index, VARIANT* r);
  HRESULT get_Count(VARIANT* r);

 private:
  TableRef m_ref;
  int m_row;
};

class WdCell final : public WordObject<WdCell, IWdCell> {
 public:
  WdCell(TableRef ref, int row, int cell) : m_ref(std::move(ref)), m_row(row), m_cell(cell) {}
  static const com::DispatchMap<WdCell>& dispatchMap();
  HRESULT get_Range(VARIANT* r);
  HRESULT get_Shading(VARIANT* r);

 private:
  TableRef m_ref;
  int m_row, m_cell;
};

// The shading of a row's cells (cell 0) or of one cell.
class WdShading final : public WordObject<WdShading, IWdShading> {
 public:
  WdShading(TableRef ref, int row, int cell) : m_ref(std::move(ref)), m_row(row), m_cell(cell) {}
  static const com::DispatchMap<WdShading>& dispatchMap();
  HRESULT get_Texture(VARIANT* r);
  HRESULT put_Texture(VARIANT v);
  HRESULT get_ForegroundPatternColor(VARIANT* r);
  HRESULT put_ForegroundPatternColor(VARIANT v);
  HRESULT get_BackgroundPatternColor(VARIANT* r);
  HRESULT put_BackgroundPatternColor(VARIANT v);

 private:
  std::vector<pugi::xml_node> cells() const;
  HRESULT read(int CellShading::*member, VARIANT* r);
  HRESULT write(int CellShading::*member, const VARIANT& v, const char* what);
  TableRef m_ref;
  int m_row, m_cell;
};

// ---- formatting and content of a range --------------------------------------------

class WdFont final : public WordObject<WdFont, IWdFont> {
 public:
  WdFont(State state, Doc doc, std::shared_ptr<RangeEnds> ends)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_ends(std::move(ends)) {}
  static const com::DispatchMap<WdFont>& dispatchMap();
  HRESULT get_Bold(VARIANT* r);
  HRESULT put_Bold(VARIANT v);

 private:
  State m_state;
  Doc m_doc;
  std::shared_ptr<RangeEnds> m_ends;
};

class WdParagraphFormat final : public WordObject<WdParagraphFormat, IWdParagraphFormat> {
 public:
  WdParagraphFormat(State state, Doc doc, std::shared_ptr<RangeEnds> ends)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_ends(std::move(ends)) {}
  static const com::DispatchMap<WdParagraphFormat>& dispatchMap();
  HRESULT get_Alignment(VARIANT* r);
  HRESULT put_Alignment(VARIANT v);

 private:
  State m_state;
  Doc m_doc;
  std::shared_ptr<RangeEnds> m_ends;
};

class WdListFormat final : public WordObject<WdListFormat, IWdListFormat> {
 public:
  WdListFormat(State state, Doc doc, std::shared_ptr<RangeEnds> ends)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_ends(std::move(ends)) {}
  static const com::DispatchMap<WdListFormat>& dispatchMap();
  HRESULT ApplyBulletDefault(VARIANT defaultListBehavior, VARIANT* r);
  HRESULT ApplyNumberDefault(VARIANT defaultListBehavior, VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
  std::shared_ptr<RangeEnds> m_ends;
};

class WdInlineShapes final : public WordObject<WdInlineShapes, IWdInlineShapes> {
 public:
  WdInlineShapes(State state, Doc doc, std::shared_ptr<RangeEnds> ends)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_ends(std::move(ends)) {}
  static const com::DispatchMap<WdInlineShapes>& dispatchMap();
  HRESULT AddPicture(VARIANT fileName, VARIANT linkToFile, VARIANT saveWithDocument, VARIANT range,
                     VARIANT* r);
  HRESULT get_Count(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
  std::shared_ptr<RangeEnds> m_ends;
};

class WdInlineShape final : public WordObject<WdInlineShape, IWdInlineShape> {
 public:
  WdInlineShape(State state, Doc doc, std::shared_ptr<RangeEnds> ends)
      : m_state(std::move(state)), m_doc(std::move(doc)), m_ends(std::move(ends)) {}
  static const com::DispatchMap<WdInlineShape>& dispatchMap();
  HRESULT get_Range(VARIANT* r);
  const std::shared_ptr<RangeEnds>& ends() const { return m_ends; }
  const Doc& document() const { return m_doc; }

 private:
  State m_state;
  Doc m_doc;
  std::shared_ptr<RangeEnds> m_ends;
};

class WdHyperlinks final : public WordObject<WdHyperlinks, IWdHyperlinks> {
 public:
  WdHyperlinks(State state, Doc doc) : m_state(std::move(state)), m_doc(std::move(doc)) {}
  static const com::DispatchMap<WdHyperlinks>& dispatchMap();
  HRESULT Add(VARIANT anchor, VARIANT address, VARIANT subAddress, VARIANT screenTip,
              VARIANT textToDisplay, VARIANT target, VARIANT* r);
  HRESULT get_Count(VARIANT* r);

 private:
  State m_state;
  Doc m_doc;
};

}  // namespace qdx::word::server
