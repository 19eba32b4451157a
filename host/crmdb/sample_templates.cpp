#include "host/crmdb/sample_templates.h"

#include <cstdint>

#include "platform/zip/archive.h"

namespace qdx::crmdb {

namespace {

constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string run(const std::string& text) {
  return "<w:r><w:t xml:space=\"preserve\">" + escape(text) + "</w:t></w:r>";
}

// A merge field named TABLE_COLUMN whose code carries the field's description; a
// column of another table than the contact's is reached through its join.
std::string field(const std::string& table, const std::string& column,
                  const std::string& join = {}) {
  const std::string code = " MERGEFIELD \"" + table + "_" + column + "\" <QDXMergeField name=\"" +
                           column + "\" calculated=\"false\" formatType=\"0\" formatString=\"\">" +
                           join + "</QDXMergeField> ";
  return "<w:fldSimple w:instr=\"" + escape(code) + "\">" + run("\xC2\xAB" + column + "\xC2\xBB") +
         "</w:fldSimple>";
}

std::string join(const std::string& fromField, const std::string& toTable,
                 const std::string& toField) {
  return "<Join type=\"left\"><From table=\"CONTACT\" field=\"" + fromField + "\"/><To table=\"" +
         toTable + "\" field=\"" + toField + "\"/></Join>";
}

std::string paragraph(const std::string& content) {
  return "<w:p>" + content + "</w:p>";
}

std::string body(const std::string& kind, bool account) {
  const std::string address = join("ADDRESSID", "ADDRESS", "ADDRESSID");
  const std::string company = join("ACCOUNTID", "ACCOUNT", "ACCOUNTID");
  std::string text =
      paragraph(field("CONTACT", "FIRSTNAME") + run(" ") + field("CONTACT", "LASTNAME"));
  if (account) text += paragraph(field("ACCOUNT", "ACCOUNT", company));
  text += paragraph(field("ADDRESS", "ADDRESS1", address));
  text +=
      paragraph(field("ADDRESS", "CITY", address) + run(", ") + field("ADDRESS", "STATE", address) +
                run(" ") + field("ADDRESS", "POSTALCODE", address));
  text += paragraph("");
  text += paragraph(run("Dear ") + field("CONTACT", "FIRSTNAME") + run(","));
  if (kind == "Letter")
    text += paragraph(run(account ? "Thank you for the business your company brings us this year."
                                  : "Thank you for your interest in our products."));
  else if (kind == "E-mail")
    text += paragraph(run("This message confirms our meeting next week."));
  else
    text += paragraph(run("Please find our offer on the following pages."));
  text += paragraph(run("Kind regards,"));
  return text;
}

// The custom-properties part of an e-mail template's header as the template editor
// writes it; only the subject is set, the sender being the user's own.
std::string customProperties(const std::string& subject) {
  return std::string(kDecl) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "custom-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" "
         "name=\"QDXSubject\"><vt:lpwstr>" +
         escape(subject) + "</vt:lpwstr></property></Properties>";
}

// A template package; with a subject, its e-mail header carries it.
std::string package(const std::string& documentBody, const std::string& subject) {
  const bool custom = !subject.empty();
  const std::string types =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+"
      "xml\"/>" +
      (custom ? "<Override PartName=\"/docProps/custom.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+"
                "xml\"/>"
              : "") +
      "</Types>";
  const std::string rels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/>" +
      (custom ? "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "custom-properties\" Target=\"docProps/custom.xml\"/>"
              : "") +
      "</Relationships>";
  const std::string document =
      std::string(kDecl) +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body>" +
      documentBody + "</w:body></w:document>";
  zip::MemoryArchive archive;
  auto add = [&](const char* name, const std::string& text) {
    archive.add(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  add("[Content_Types].xml", types);
  add("_rels/.rels", rels);
  add("word/document.xml", document);
  if (custom) add("docProps/custom.xml", customProperties(subject));
  const std::vector<std::uint8_t> bytes = archive.save();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

const std::vector<SampleTemplate>& sampleTemplates() {
  // Made once per process, so every database a process creates holds the same bytes
  // (the packages carry the time they were made).
  static const std::vector<SampleTemplate> templates = [] {
    std::vector<SampleTemplate> made;
    for (const bool account : {false, true}) {
      for (const char* kind : {"Letter", "E-mail", "Fax"}) {
        const std::string family = account ? "Account" : "Contact";
        const std::string kindText = kind;
        const std::string outputType = kindText == "E-mail" ? "EMAIL"
                                       : kindText == "Fax"  ? "FAX"
                                                            : "LETTER";
        // The e-mails have the subject a user gives them in the template editor.
        const std::string subject = kindText == "E-mail" ? kSampleEmailSubject : "";
        SampleTemplate entry{
            family + " " + kind, family, outputType, package(body(kind, account), subject), {}, {}};
        // The e-mails carry the meeting's agenda with them.
        if (kindText == "E-mail") {
          entry.attachmentName = "Meeting agenda.txt";
          entry.attachmentBytes = "Agenda\r\n1. Welcome\r\n2. Our offer\r\n3. Next steps\r\n";
          entry.attachmentCRC32 = -1825010127;
        }
        made.push_back(std::move(entry));
      }
    }
    return made;
  }();
  return templates;
}

}  // namespace qdx::crmdb
