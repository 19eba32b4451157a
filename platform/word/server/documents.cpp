// The Documents collection and the Document object.
#include <filesystem>

#include "platform/win/printers.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- Documents --------------------------------------------------------------------

const DispatchMap<WdDocuments>& WdDocuments::dispatchMap() {
  static const DispatchMap<WdDocuments> map{
      QDX_DISP_METHOD(WdDocuments, Item), QDX_DISP_GET(WdDocuments, Count),
      QDX_DISP_METHOD(WdDocuments, Open), QDX_DISP_METHOD(WdDocuments, Add)};
  return map;
}

HRESULT WdDocuments::Item(VARIANT index, VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    required(index, "Index");
    const VARIANT& i = deref(index);
    auto& docs = m_state->documents;
    if (i.vt == VT_BSTR) {
      // By full path or by name, as Word finds them.
      const std::u16string name = text(index, "Index");
      for (const Doc& d : docs)
        if (sameName(d->fullName(), name) || sameName(d->name(), name) ||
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
    throw com::AutomationError(err::kNoSuchMember,
                               "The requested member of the collection does not exist.");
  });
}

HRESULT WdDocuments::get_Count(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, Variant(static_cast<int>(m_state->documents.size())));
  });
}

HRESULT WdDocuments::Open(VARIANT fileName, VARIANT, VARIANT readOnly, VARIANT, VARIANT, VARIANT,
                          VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                          VARIANT, VARIANT, VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    required(fileName, "FileName");
    const auto path = pathOf(text(fileName, "FileName"));
    const bool locked = flag(readOnly, "ReadOnly", false);
    // The format argument is only a hint: files are recognised by their content.
    for (const Doc& d : m_state->documents)
      if (d->path() == path) {
        m_state->activate(d);
        putObject<WdDocument>(r, m_state, d);
        return;
      }
    Doc doc = WordDocument::open(path);
    doc->setReadOnly(locked);
    m_state->activate(doc);
    putObject<WdDocument>(r, m_state, doc);
  });
}

HRESULT WdDocuments::Add(VARIANT templ, VARIANT, VARIANT, VARIANT, VARIANT* r) {
  return guarded([&] {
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
      QDX_DISP_GET(WdDocument, Name),
      QDX_DISP_GET(WdDocument, FullName),
      QDX_DISP_GET(WdDocument, Fields),
      QDX_DISP_GET(WdDocument, MailMerge),
      QDX_DISP_GET(WdDocument, CustomDocumentProperties),
      QDX_DISP_GET(WdDocument, Characters),
      QDX_DISP_METHOD(WdDocument, GoTo),
      QDX_DISP_METHOD(WdDocument, SaveAs),
      QDX_DISP_METHOD(WdDocument, Save),
      QDX_DISP_METHOD(WdDocument, Close),
      QDX_DISP_METHOD(WdDocument, Activate),
      QDX_DISP_METHOD(WdDocument, Protect),
      QDX_DISP_METHOD(WdDocument, Range),
      QDX_DISP_GET(WdDocument, Saved),
      QDX_DISP_GET(WdDocument, ProtectionType),
      QDX_DISP_GET(WdDocument, Application),
      QDX_DISP_GET(WdDocument, Hyperlinks),
      QDX_DISP_METHOD(WdDocument, PrintOut),
      QDX_DISP_GET(WdDocument, ActiveWindow),
      QDX_DISP_GET(WdDocument, ShowGrammaticalErrors),
      QDX_DISP_PUT(WdDocument, ShowGrammaticalErrors),
      QDX_DISP_GET(WdDocument, ShowSpellingErrors),
      QDX_DISP_PUT(WdDocument, ShowSpellingErrors),
      QDX_DISP_GET(WdDocument, Bookmarks),
  };
  return map;
}

WordDocument& WdDocument::doc() {
  return live(m_state, m_doc);
}

HRESULT WdDocument::get_Name(VARIANT* r) {
  return guarded([&] { put(r, Variant(doc().name())); });
}

HRESULT WdDocument::get_FullName(VARIANT* r) {
  return guarded([&] { put(r, Variant(doc().fullName())); });
}

HRESULT WdDocument::get_Fields(VARIANT* r) {
  return guarded([&] {
    doc();
    putObject<WdFields>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::get_MailMerge(VARIANT* r) {
  return guarded([&] {
    doc();
    putObject<WdMailMerge>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::get_CustomDocumentProperties(VARIANT* r) {
  return guarded([&] {
    doc();
    putObject<WdDocumentProperties>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::get_Characters(VARIANT* r) {
  return guarded([&] {
    doc();
    putObject<WdCharacters>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::GoTo(VARIANT what, VARIANT, VARIANT, VARIANT name, VARIANT* r) {
  return guarded([&] {
    WordDocument& d = doc();
    const LONG kind = number(what, "What", -1);
    const std::u16string target = text(name, "Name");
    if (kind != -1)
      throw com::AutomationError(err::kNotAvailable, "Only predefined bookmarks can be gone to.");
    std::size_t at;
    if (sameName(target, u"\\StartOfDoc"))
      at = 0;
    else if (sameName(target, u"\\EndOfDoc"))
      at = d.storyLength() - 1;
    else
      throw com::AutomationError(err::kNoSuchMember, "The requested bookmark does not exist.");
    putObject<WdRange>(r, m_state, m_doc, d.newRange(at, at));
  });
}

HRESULT WdDocument::SaveAs(VARIANT fileName, VARIANT fileFormat, VARIANT, VARIANT password, VARIANT,
                           VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                           VARIANT, VARIANT, VARIANT, VARIANT*) {
  return guarded([&] {
    WordDocument& d = doc();
    required(fileName, "FileName");
    if (!text(password, "Password").empty())
      throw com::AutomationError(err::kNotAvailable, "Saving with a password is not available.");
    d.saveAs(pathOf(text(fileName, "FileName")), number(fileFormat, "FileFormat", kFormatDocument));
  });
}

HRESULT WdDocument::Save(VARIANT*) {
  return guarded([&] { doc().save(); });
}

HRESULT WdDocument::Close(VARIANT saveChanges, VARIANT, VARIANT, VARIANT*) {
  return guarded([&] {
    WordDocument& d = doc();
    // True or wdSaveChanges (-1) saves; False, wdDoNotSaveChanges and the
    // prompt (nobody answers it here) close without saving.
    if (given(saveChanges) && number(saveChanges, "SaveChanges", 0) == -1 && !d.saved()) d.save();
    m_state->close(&d);
  });
}

HRESULT WdDocument::Activate(VARIANT*) {
  return guarded([&] {
    doc();
    m_state->activate(m_doc);
  });
}

HRESULT WdDocument::Protect(VARIANT type, VARIANT, VARIANT password, VARIANT, VARIANT, VARIANT*) {
  return guarded([&] {
    WordDocument& d = doc();
    required(type, "Type");
    if (!text(password, "Password").empty())
      throw com::AutomationError(err::kNotAvailable,
                                 "Protection with a password is not available.");
    d.protect(number(type, "Type", 1));
  });
}

HRESULT WdDocument::Range(VARIANT start, VARIANT end, VARIANT* r) {
  return guarded([&] {
    WordDocument& d = doc();
    const LONG s = number(start, "Start", 0);
    const LONG e = number(end, "End", static_cast<LONG>(d.storyLength()));
    if (s < 0 || e < s) throw com::AutomationError(err::kBadArgument, "The range is not valid.");
    putObject<WdRange>(r, m_state, m_doc,
                       d.newRange(static_cast<std::size_t>(s), static_cast<std::size_t>(e)));
  });
}

HRESULT WdDocument::get_Saved(VARIANT* r) {
  return guarded([&] { put(r, Variant(doc().saved())); });
}

HRESULT WdDocument::get_ProtectionType(VARIANT* r) {
  return guarded([&] { put(r, Variant(static_cast<int>(doc().protectionType()))); });
}

HRESULT WdDocument::get_Application(VARIANT* r) {
  return guarded([&] {
    doc();
    if (!m_state->application)
      throw com::AutomationError(kDisconnectedApplication,
                                 "The object invoked has disconnected from its clients.");
    put(r, Variant(m_state->application));
  });
}

HRESULT WdDocument::get_ShowGrammaticalErrors(VARIANT* r) {
  return guarded([&] { put(r, Variant(doc().showsErrors(WordDocument::Proofing::Grammar))); });
}

HRESULT WdDocument::put_ShowGrammaticalErrors(VARIANT v) {
  return guarded([&] {
    doc().setShowsErrors(WordDocument::Proofing::Grammar, flag(v, "ShowGrammaticalErrors", true));
  });
}

HRESULT WdDocument::get_ShowSpellingErrors(VARIANT* r) {
  return guarded([&] { put(r, Variant(doc().showsErrors(WordDocument::Proofing::Spelling))); });
}

HRESULT WdDocument::put_ShowSpellingErrors(VARIANT v) {
  return guarded([&] {
    doc().setShowsErrors(WordDocument::Proofing::Spelling, flag(v, "ShowSpellingErrors", true));
  });
}

HRESULT WdDocument::get_Bookmarks(VARIANT* r) {
  return guarded([&] {
    doc();
    putObject<WdBookmarks>(r, m_state, m_doc);
  });
}

HRESULT WdDocument::get_Hyperlinks(VARIANT* r) {
  return guarded([&] {
    doc();
    putObject<WdHyperlinks>(r, m_state, m_doc);
  });
}

namespace {

constexpr HRESULT kPrinterError = wordHResult(5216);

// A page list as the print dialog takes it: "1-3,5,8-".
bool isPageList(const std::string& pages) {
  auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  std::size_t i = 0;
  for (;;) {
    const auto comma = pages.find(',', i);
    const std::string part = pages.substr(i, comma == std::string::npos ? comma : comma - i);
    const auto dash = part.find('-');
    const bool ok = dash == std::string::npos
                        ? digits(part)
                        : digits(part.substr(0, dash)) &&
                              (dash + 1 == part.size() || digits(part.substr(dash + 1)));
    if (!ok) return false;
    if (comma == std::string::npos) return true;
    i = comma + 1;
  }
}

}  // namespace

HRESULT WdDocument::PrintOut(VARIANT background, VARIANT append, VARIANT range, VARIANT,
                             VARIANT from, VARIANT to, VARIANT item, VARIANT copies, VARIANT pages,
                             VARIANT pageType, VARIANT printToFile, VARIANT collate, VARIANT,
                             VARIANT, VARIANT manualDuplexPrint, VARIANT, VARIANT, VARIANT, VARIANT,
                             VARIANT*) {
  return guarded([&] {
    WordDocument& d = doc();
    // Printing always finishes before the call returns, in the background or not.
    flag(background, "Background", true);
    if (flag(printToFile, "PrintToFile", false) || flag(append, "Append", false))
      throw com::AutomationError(err::kNotAvailable, "Printing to a file is not available.");
    if (number(item, "Item", 0) != 0 || number(pageType, "PageType", 0) != 0 ||
        flag(manualDuplexPrint, "ManualDuplexPrint", false))
      throw com::AutomationError(err::kNotAvailable, "Only the document's pages can be printed.");
    PrintJobOptions options;
    options.copies = number(copies, "Copies", 1);
    if (options.copies < 1 || options.copies > 32767)
      throw com::AutomationError(err::kBadArgument, "The number of copies is out of range.");
    if (given(collate)) options.collate = flag(collate, "Collate", true);
    switch (number(range, "Range", 0)) {
      case 0:  // wdPrintAllDocument
        break;
      case 3: {  // wdPrintFromTo
        const LONG first = number(from, "From", 1), last = number(to, "To", first);
        if (first < 1 || last < first)
          throw com::AutomationError(err::kBadArgument, "The page range is out of range.");
        options.pageRanges = std::to_string(first) + "-" + std::to_string(last);
        break;
      }
      case 4: {  // wdPrintRangeOfPages
        std::string list = utf16ToUtf8(text(pages, "Pages"));
        std::erase(list, ' ');
        if (!isPageList(list))
          throw com::AutomationError(err::kBadArgument, "The page list is not valid.");
        options.pageRanges = list;
        break;
      }
      default:
        throw com::AutomationError(err::kNotAvailable,
                                   "Only whole documents or pages can be printed.");
    }
    options.title = d.name();
    try {
      // The queue is checked before the document is rendered.
      const std::u16string printer = resolvePrinter(m_state->printer);
      PdfRenderer& renderer = m_state->pdfRenderer();
      const std::filesystem::path copy = renderer.scratchFile(".docx");
      d.saveCopy(copy);
      std::filesystem::path pdf;
      try {
        pdf = renderer.convert(copy, "pdf");
        submitPrintJob(printer, pdf, options);
      } catch (...) {
        std::filesystem::remove(copy);
        if (!pdf.empty()) std::filesystem::remove(pdf);
        throw;
      }
      std::filesystem::remove(copy);
      std::filesystem::remove(pdf);
    } catch (const PrinterError& e) {
      throw com::AutomationError(kPrinterError, e.what());
    }
  });
}

}  // namespace qdx::word::server
