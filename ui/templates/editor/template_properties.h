// The template property set: the custom document properties of a Word template that
// carry its e-mail header (format, sender, subject, main table) and its twelve e-mail
// options, read and written through the open document's CustomDocumentProperties; and
// the template editor's E-mail Options and From commands built on them. The document
// is the Word document dispatch the framer hands out. GUI thread (the document's).
#pragma once

#include <optional>

#include "platform/base/types.h"
#include "platform/com/variant.h"
#include "platform/win/window.h"

class QComboBox;
class QWidget;

namespace qdx {

// The header properties, compared exactly by the header reader and writer.
inline constexpr char16_t kPropEmailFormat[] = u"QDXEmailFormat";
inline constexpr char16_t kPropFrom[] = u"QDXFrom";
inline constexpr char16_t kPropSubject[] = u"QDXSubject";
inline constexpr char16_t kPropMainTable[] = u"QDXMainTable";
// The message formats the editor writes (the untranslated items of its format box).
inline constexpr char16_t kEmailFormatHTML[] = u"HTML";
inline constexpr char16_t kEmailFormatPlainText[] = u"Plain Text";
// The default reply-to text.
inline constexpr char16_t kCurrentUserReplyTo[] = u"<<Current User>>";

// The Value of the first custom property named exactly name, as text; empty when none.
WideString GetDocumentProperty(IDispatch* document, WideStringView name);
// Sets the Value of the first custom property named exactly name, or adds the property
// with the given link flag and Word type (1 number, 2 yes/no, 4 text).
void SetDocumentProperty(IDispatch* document, WideStringView name, bool linkToContent,
                         const Variant& value, int type = 4);

// The header as a template holds it.
struct TDocumentHeader {
  WideString EmailFormat;  // "HTML" when the document holds none
  WideString From;
  WideString Subject;
  WideString MainTable;  // empty: the caller's main table stays
};
TDocumentHeader ReadDocumentHeader(IDispatch* document);
// The header of a template file, read from the file without Word; the format is
// "HTML", "Plain Text" or "Rich Text". Raises when the file's properties cannot be
// read.
TDocumentHeader ReadTemplateFileHeader(WideStringView fileName);
// Writes QDXFrom, QDXSubject, QDXEmailFormat and QDXMainTable in that order. A format
// of nullopt (no item of the format box selected) leaves QDXEmailFormat as it is, so
// that a format the box does not offer ("Rich Text") survives the save.
void WriteDocumentHeader(IDispatch* document, const WideString& from, const WideString& subject,
                         const std::optional<WideString>& emailFormat, const WideString& mainTable);
// The preview writes the main table alone.
void WriteMainTableProperty(IDispatch* document, const WideString& mainTable);

// The format box: "Plain Text" and "HTML", translated, each carrying its untranslated
// text as item data. Select picks the item whose untranslated text equals format
// ignoring case (none when no item does); Selected is that text, nullopt when none.
void FillEmailFormats(QComboBox& box);
void SelectEmailFormat(QComboBox& box, WideStringView format);
std::optional<WideString> SelectedEmailFormat(const QComboBox& box);

// The editor's e-mail option values; defaults as a new editor holds them.
struct TTemplateEmailOptions {
  WideString ReplyToName = kCurrentUserReplyTo;
  BYTE ReplyToType = 0;  // 0 current user, 1 account manager, 2 specific user
  WideString ReplyToAddress;
  int Importance = 1;    // 0 low, 1 normal, 2 high
  int Sensitivity = 0;   // 0 normal, 1 personal, 2 private, 3 confidential
  BYTE AddressType = 0;  // 0 ContactEmail ... 3 ContactCustomEmail
  WideString AddressSQL[4];
  bool DeliveryReceipt = false;
  bool ReadReceipt = false;

  // The custom contact e-mail SQL: the parts joined, every character 3 a blank, trimmed.
  WideString CustomSQL() const;
  bool operator==(const TTemplateEmailOptions&) const = default;
};

// The options as the document holds them (names compared ignoring case; the first
// property of a name wins), defaults for those it lacks.
TTemplateEmailOptions ReadEmailOptions(IDispatch* document);
// Updates every property of an option's name (ignoring case) and adds the missing
// ones with their Word types, in table order.
void WriteEmailOptions(IDispatch* document, const TTemplateEmailOptions& values);

// The E-mail Options button: reads the options from the document into values, shows
// TFormEmailOptions over editor and on OK writes the dialog's choices (with the CRM's
// own mail client, EmailSystem 3, only importance and read receipt) into the document
// and values. True on OK; false and nothing written otherwise. Errors propagate.
bool EditEmailOptions(IDispatch* document, TTemplateEmailOptions& values, int editMode,
                      int emailSystem, QWidget* editor);

// The From button: the address book in its From mode over owner; true unless the user
// cancelled or the book failed, with from the first chosen recipient (empty when none).
bool ChooseSender(HWND owner, WideString& from);

}  // namespace qdx
