#include "platform/word/server/word_typelib.h"

#include "platform/com/server/variant_members.h"

namespace qdx::word::server {

using namespace qdx::tlb;
using namespace qdx::tlb::variants;

namespace {

std::vector<MemberDef> rangeMembers(bool selection) {
  std::vector<MemberDef> m{get(0, u"Text"),
                           put(0, u"Text"),
                           get(1, u"Start"),
                           get(2, u"End"),
                           call(3, u"InsertAfter", {u"Text"}),
                           call(4, u"InsertParagraphAfter"),
                           call(5, u"Collapse", {u"Direction"}),
                           call(6, u"Select"),
                           get(7, u"Find")};
  if (selection) m.push_back(get(8, u"Range"));
  const std::vector<MemberDef> more{
      call(20, u"ConvertToTable",
           {u"Separator", u"NumRows", u"NumColumns", u"InitialColumnWidth", u"Format",
            u"ApplyBorders", u"ApplyShading", u"ApplyFont", u"ApplyColor", u"ApplyHeadingRows",
            u"ApplyLastRow", u"ApplyFirstColumn", u"ApplyLastColumn", u"AutoFit",
            u"AutoFitBehavior", u"DefaultTableBehavior"}),
      get(21, u"ListFormat"),
      get(22, u"InlineShapes"),
      get(23, u"Hyperlinks"),
      call(24, u"InsertFile",
           {u"FileName", u"Range", u"ConfirmConversions", u"Link", u"Attachment"}),
      get(25, u"ParagraphFormat"),
      get(26, u"Font")};
  m.insert(m.end(), more.begin(), more.end());
  return m;
}

std::vector<MemberDef> optionMembers() {
  std::vector<MemberDef> m;
  DISPID id = 1;
  for (const char16_t* name : kOptionNames) {
    m.push_back(get(id, name));
    m.push_back(put(id, name));
    ++id;
  }
  return m;
}

}  // namespace

const LibraryDef& wordTypeLibrary() {
  static const LibraryDef lib{
      .name = u"Word",
      .libid = LIBID_WordStandIn,
      .major = 8,
      .minor = 7,
      .doc = u"Word stand-in object library",
      .enums = {},
      .interfaces =
          {
              dispatch(
                  u"_Application", IWdApplication::iid,
                  {get(1, u"Documents"), get(2, u"ActiveDocument"), get(3, u"Selection"),
                   get(4, u"Options"), get(5, u"WordBasic"), get(6, u"DisplayAlerts"),
                   put(6, u"DisplayAlerts"), get(7, u"Visible"), put(7, u"Visible"),
                   get(8, u"AutomationSecurity"), put(8, u"AutomationSecurity"),
                   get(9, u"ActivePrinter"), put(9, u"ActivePrinter"),
                   call(10, u"Quit", {u"SaveChanges", u"OriginalFormat", u"RouteDocument"}),
                   get(11, u"ScreenUpdating"), put(11, u"ScreenUpdating"), get(12, u"Browser")}),
              dispatch(
                  u"Documents", IWdDocuments::iid,
                  {call(0, u"Item", {u"Index"}), get(1, u"Count"),
                   call(2, u"Open",
                        {u"FileName", u"ConfirmConversions", u"ReadOnly", u"AddToRecentFiles",
                         u"PasswordDocument", u"PasswordTemplate", u"Revert",
                         u"WritePasswordDocument", u"WritePasswordTemplate", u"Format", u"Encoding",
                         u"Visible", u"OpenAndRepair", u"DocumentDirection", u"NoEncodingDialog",
                         u"XMLTransform"}),
                   call(3, u"Add", {u"Template", u"NewTemplate", u"DocumentType", u"Visible"})}),
              dispatch(u"_Document", IWdDocument::iid,
                       {get(1, u"Name"),
                        get(2, u"FullName"),
                        get(3, u"Fields"),
                        get(4, u"MailMerge"),
                        get(5, u"CustomDocumentProperties"),
                        get(6, u"Characters"),
                        call(7, u"GoTo", {u"What", u"Which", u"Count", u"Name"}),
                        call(8, u"SaveAs",
                             {u"FileName", u"FileFormat", u"LockComments", u"Password",
                              u"AddToRecentFiles", u"WritePassword", u"ReadOnlyRecommended",
                              u"EmbedTrueTypeFonts", u"SaveNativePictureFormat", u"SaveFormsData",
                              u"SaveAsAOCELetter", u"Encoding", u"InsertLineBreaks",
                              u"AllowSubstitutions", u"LineEnding", u"AddBiDiMarks"}),
                        call(9, u"Save"),
                        call(10, u"Close", {u"SaveChanges", u"OriginalFormat", u"RouteDocument"}),
                        call(11, u"Activate"),
                        call(12, u"Protect",
                             {u"Type", u"NoReset", u"Password", u"UseIRM", u"EnforceStyleLock"}),
                        call(13, u"Range", {u"Start", u"End"}),
                        get(14, u"Saved"),
                        get(15, u"ProtectionType"),
                        get(16, u"Application"),
                        get(17, u"Hyperlinks"),
                        call(18, u"PrintOut",
                             {u"Background", u"Append", u"Range", u"OutputFileName", u"From", u"To",
                              u"Item", u"Copies", u"Pages", u"PageType", u"PrintToFile", u"Collate",
                              u"FileName", u"ActivePrinterMacGX", u"ManualDuplexPrint",
                              u"PrintZoomColumn", u"PrintZoomRow", u"PrintZoomPaperWidth",
                              u"PrintZoomPaperHeight"}),
                        get(19, u"ActiveWindow"),
                        get(20, u"ShowGrammaticalErrors"),
                        put(20, u"ShowGrammaticalErrors"),
                        get(21, u"ShowSpellingErrors"),
                        put(21, u"ShowSpellingErrors"),
                        get(22, u"Bookmarks")}),
              dispatch(u"Fields", IWdFields::iid,
                       {call(0, u"Item", {u"Index"}), get(1, u"Count"),
                        call(2, u"Add", {u"Range", u"Type", u"Text", u"PreserveFormatting"})}),
              dispatch(u"Field", IWdField::iid,
                       {get(1, u"Type"), get(2, u"Code"), call(3, u"Select"), call(4, u"Delete"),
                        call(5, u"Update"), get(6, u"Application")}),
              dispatch(u"Bookmarks", IWdBookmarks::iid,
                       {call(0, u"Item", {u"Index"}), call(1, u"Add", {u"Name", u"Range"}),
                        call(2, u"Exists", {u"Name"})}),
              dispatch(u"Bookmark", IWdBookmark::iid,
                       {get(0, u"Name"), call(1, u"Select"), call(2, u"Delete")}),
              dispatch(u"FieldCode", IWdFieldCode::iid, {get(0, u"Text"), put(0, u"Text")}),
              dispatch(u"Range", IWdRange::iid, rangeMembers(false)),
              dispatch(u"Selection", IWdSelection::iid, rangeMembers(true)),
              dispatch(u"Find", IWdFind::iid,
                       {call(1, u"Execute",
                             {u"FindText", u"MatchCase", u"MatchWholeWord", u"MatchWildcards",
                              u"MatchSoundsLike", u"MatchAllWordForms", u"Forward", u"Wrap",
                              u"Format", u"ReplaceWith", u"Replace", u"MatchKashida",
                              u"MatchDiacritics", u"MatchAlefHamza", u"MatchControl"}),
                        get(2, u"Found"), call(3, u"ClearFormatting"), get(4, u"Text"),
                        put(4, u"Text")}),
              dispatch(u"Characters", IWdCharacters::iid,
                       {get(1, u"Count"), get(2, u"Last"), get(3, u"First")}),
              dispatch(
                  u"MailMerge", IWdMailMerge::iid,
                  {call(1, u"OpenDataSource",
                        {u"Name", u"Format", u"ConfirmConversions", u"ReadOnly", u"LinkToSource",
                         u"AddToRecentFiles", u"PasswordDocument", u"PasswordTemplate", u"Revert",
                         u"WritePasswordDocument", u"WritePasswordTemplate", u"Connection",
                         u"SQLStatement", u"SQLStatement1", u"OpenExclusive", u"SubType"}),
                   get(2, u"SuppressBlankLines"), put(2, u"SuppressBlankLines"),
                   get(3, u"Destination"), put(3, u"Destination"), get(4, u"DataSource"),
                   call(5, u"Execute", {u"Pause"})}),
              dispatch(u"MailMergeDataSource", IWdMailMergeDataSource::iid,
                       {get(1, u"ActiveRecord"), put(1, u"ActiveRecord"), get(2, u"FirstRecord"),
                        put(2, u"FirstRecord"), get(3, u"LastRecord"), put(3, u"LastRecord"),
                        get(4, u"RecordCount")}),
              dispatch(
                  u"DocumentProperties", IWdDocumentProperties::iid,
                  {call(0, u"Item", {u"Index"}), get(1, u"Count"),
                   call(2, u"Add", {u"Name", u"LinkToContent", u"Type", u"Value", u"LinkSource"})}),
              dispatch(u"DocumentProperty", IWdDocumentProperty::iid,
                       {get(0, u"Value"), put(0, u"Value"), get(1, u"Name"), get(2, u"Type")}),
              dispatch(u"Options", IWdOptions::iid, optionMembers()),
              dispatch(
                  u"Table", IWdTable::iid,
                  {get(1, u"Columns"), get(2, u"Rows"), call(3, u"AutoFitBehavior", {u"Behavior"}),
                   get(4, u"Range"), call(5, u"Select")}),
              dispatch(u"Columns", IWdColumns::iid,
                       {call(0, u"Item", {u"Index"}), get(1, u"Count")}),
              dispatch(u"Column", IWdColumn::iid,
                       {get(1, u"Width"), put(1, u"Width"),
                        call(2, u"SetWidth", {u"ColumnWidth", u"RulerStyle"}), call(3, u"Select"),
                        get(4, u"Index")}),
              dispatch(u"Rows", IWdRows::iid, {call(0, u"Item", {u"Index"}), get(1, u"Count")}),
              dispatch(u"Row", IWdRow::iid,
                       {get(1, u"Range"), get(2, u"Shading"), get(3, u"Cells"), get(4, u"Index")}),
              dispatch(u"Cells", IWdCells::iid, {call(0, u"Item", {u"Index"}), get(1, u"Count")}),
              dispatch(u"Cell", IWdCell::iid, {get(1, u"Range"), get(2, u"Shading")}),
              dispatch(u"Shading", IWdShading::iid,
                       {get(1, u"Texture"), put(1, u"Texture"), get(2, u"ForegroundPatternColor"),
                        put(2, u"ForegroundPatternColor"), get(3, u"BackgroundPatternColor"),
                        put(3, u"BackgroundPatternColor")}),
              dispatch(u"Font", IWdFont::iid, {get(1, u"Bold"), put(1, u"Bold")}),
              dispatch(u"ParagraphFormat", IWdParagraphFormat::iid,
                       {get(1, u"Alignment"), put(1, u"Alignment")}),
              dispatch(u"ListFormat", IWdListFormat::iid,
                       {call(1, u"ApplyBulletDefault", {u"DefaultListBehavior"}),
                        call(2, u"ApplyNumberDefault", {u"DefaultListBehavior"})}),
              dispatch(u"InlineShapes", IWdInlineShapes::iid,
                       {call(1, u"AddPicture",
                             {u"FileName", u"LinkToFile", u"SaveWithDocument", u"Range"}),
                        get(2, u"Count")}),
              dispatch(u"InlineShape", IWdInlineShape::iid, {get(1, u"Range")}),
              dispatch(u"Hyperlinks", IWdHyperlinks::iid,
                       {call(1, u"Add",
                             {u"Anchor", u"Address", u"SubAddress", u"ScreenTip", u"TextToDisplay",
                              u"Target"}),
                        get(2, u"Count")}),
              dispatch(
                  u"Window", IWdWindow::iid,
                  {get(1, u"View"), get(2, u"DisplayRulers"), put(2, u"DisplayRulers"),
                   get(3, u"VerticalPercentScrolled"), put(3, u"VerticalPercentScrolled"),
                   get(4, u"HorizontalPercentScrolled"), put(4, u"HorizontalPercentScrolled")}),
              dispatch(u"View", IWdView::iid, {get(1, u"Type"), put(1, u"Type"), get(2, u"Zoom")}),
              dispatch(u"Zoom", IWdZoom::iid, {get(1, u"PageFit"), put(1, u"PageFit")}),
              dispatch(u"Browser", IWdBrowser::iid, {get(1, u"Target"), put(1, u"Target")}),
              dispatch(u"WordBasic", IWdWordBasic::iid,
                       {call(1, u"FilePrintSetup", {u"Printer", u"DoNotSetAsSysDefault"})}),
          },
      .coclasses = {{u"Application",
                     CLSID_WordApplication,
                     {{u"_Application", kImplDefault}},
                     u"Word stand-in application"}},
  };
  return lib;
}

}  // namespace qdx::word::server
