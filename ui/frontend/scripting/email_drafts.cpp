#include "ui/frontend/scripting/email_drafts.h"

#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/email_recipients.h"
#include "shared/mapi_loader.h"
#include "shared/mapi_profiles.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/data_mgr.h"
#include "ui/frontend/scripting/mapi_helper.h"

namespace qdx {

namespace msg = email_drafts_msg;

namespace {

// NameOrder of the type library.
constexpr int kRecipientColumns = 4;

// The only tables and address columns a draft reads; the caller's texts choose
// among them and are never spliced into the SQL.
struct MainTable {
  const char16_t* table;
  const char16_t* keyField;
};
constexpr MainTable kMainTables[] = {{u"CONTACT", u"CONTACTID"}, {u"LEAD", u"LEADID"}};
constexpr const char16_t* kAddressColumns[] = {u"SECONDARYEMAIL", u"EMAIL3"};
constexpr char16_t kDefaultAddressColumn[] = u"EMAIL";
constexpr char16_t kRecipientSQL[] = u"SELECT FIRSTNAME, LASTNAME, %s FROM %s WHERE (%s = ?)";

// The probe's outcome for this library load.
struct OutlookProbe {
  bool probed = false;
  bool available = false;
  int majorVersion = -1;
};
OutlookProbe g_probe;

// A message box without owner, on top of every window, with the error icon.
void showErrorBox(WideStringView text) {
  const WideString message(text);
  const WideString caption = TranslateToWide(msg::kErrorCaption);
  MessageBoxW(nullptr, message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void showUnexpectedError(const char* format, const std::exception& e) {
  showErrorBox(WideFormat(TranslateToWide(format), {ExceptionMessageText(e)}));
}

// The platform's name of a variant type.
WideString varTypeText(VARTYPE vt) {
  static const std::pair<VARTYPE, const char16_t*> kNames[] = {
      {VT_EMPTY, u"Empty"},       {VT_NULL, u"Null"},       {VT_I2, u"Smallint"},
      {VT_I4, u"Integer"},        {VT_R4, u"Single"},       {VT_R8, u"Double"},
      {VT_CY, u"Currency"},       {VT_DATE, u"Date"},       {VT_BSTR, u"OleStr"},
      {VT_DISPATCH, u"Dispatch"}, {VT_ERROR, u"Error"},     {VT_BOOL, u"Boolean"},
      {VT_VARIANT, u"Variant"},   {VT_UNKNOWN, u"Unknown"}, {VT_DECIMAL, u"Decimal"},
      {VT_I1, u"ShortInt"},       {VT_UI1, u"Byte"},        {VT_UI2, u"Word"},
      {VT_UI4, u"LongWord"},      {VT_I8, u"Int64"},        {VT_UI8, u"UInt64"},
  };
  WideString name = u"Unknown";
  for (const auto& [type, text] : kNames)
    if (type == (vt & VT_TYPEMASK)) name = text;
  if (vt & VT_ARRAY) return u"Array " + name;
  if (vt & VT_BYREF) return u"ByRef " + name;
  return name;
}

ComPtr<guiw::IMultidimensionalArray> recipientsTable(const VARIANT& recipients) {
  if (recipients.vt == VT_EMPTY || recipients.vt == VT_NULL) return nullptr;
  if (recipients.vt != VT_DISPATCH)
    throw EEmailRecipientsError(
        wideToAnsi(WideFormat(utf8ToUtf16(msg::kBadType), {varTypeText(recipients.vt)})));
  ComPtr<guiw::IMultidimensionalArray> table;
  if (!recipients.pdispVal || FAILED(recipients.pdispVal->QueryInterface(
                                  guiw::IMultidimensionalArray::iid, table.putVoid())))
    throw EEmailRecipientsError(msg::kNotATable);
  LONG columns = 0;
  throwIfFailed(table->get_ColumnCount(&columns));
  if (columns != kRecipientColumns) throw EEmailRecipientsError(msg::kWrongColumns);
  return table;
}

struct RecipientRow {
  WideString firstName, lastName, address;
  TRecipientType type = rtTo;
};

WideString cellText(const Variant& cell) {
  return cell.vt == VT_EMPTY || cell.vt == VT_NULL ? WideString() : cell.toString();
}

// A row's type: the integer 1 to 3 of its cell, else To with a note to the debugger.
TRecipientType recipientType(const Variant& cell) {
  if (cell.vt != VT_I4) {
    outputDebugString(WideFormat(msg::kTypeNotInteger, {varTypeText(cell.vt)}));
    return rtTo;
  }
  if (cell.lVal < rtTo || cell.lVal > rtBCC) {
    outputDebugString(WideFormat(msg::kTypeOutOfRange, {static_cast<int>(cell.lVal)}));
    return rtTo;
  }
  return static_cast<TRecipientType>(cell.lVal);
}

std::vector<RecipientRow> readRows(guiw::IMultidimensionalArray* table) {
  std::vector<RecipientRow> rows;
  if (!table) return rows;
  LONG count = 0;
  throwIfFailed(table->get_RowCount(&count));
  for (LONG r = 0; r < count; ++r) {
    Variant cells[kRecipientColumns];
    for (int c = 0; c < kRecipientColumns; ++c) throwIfFailed(table->GetValue(r, c, &cells[c]));
    rows.push_back(
        {cellText(cells[0]), cellText(cells[1]), cellText(cells[2]), recipientType(cells[3])});
  }
  return rows;
}

// The Extended MAPI route: the helper builds, saves and shows the draft.
void draftThroughMapi(TMAPIEmailHelper& helper, const std::vector<RecipientRow>& rows,
                      WideStringView subject, WideStringView body, LONG nameOrder) {
  TEmailRecipients recipients;
  for (const RecipientRow& row : rows) {
    TEmailRecipient& r = recipients.Add();
    r.EmailAddress = row.address;
    r.DisplayName = FormatRecipientName(row.firstName, row.lastName, row.address, nameOrder);
    r.RecipientType = row.type;
  }
  helper.Logon();
  struct LogoffAtEnd {
    TMAPIEmailHelper& helper;
    ~LogoffAtEnd() { helper.Logoff(); }
  } logoff{helper};
  helper.CreateDraftMessage(subject, body, recipients, nameOrder);
  helper.DisplayDraftMessage();
}

LateBound logonOutlookNamespace(const LateBound& application) {
  const WideString profile = DefaultMapiProfileName();
  LateBound ns = application.object(u"GetNamespace", {Variant(u"MAPI")});
  ns.call(u"Logon",
          {Variant(profile), Variant::missing(), Variant(profile.empty()), Variant(false)});
  return ns;
}

// The object model's route, for an Outlook without usable MAPI.
void draftThroughOutlook(const std::vector<RecipientRow>& rows, WideStringView subject,
                         WideStringView body, LONG nameOrder) {
  LateBound application(createInstanceByName(u"Outlook.Application").query<IDispatch>());
  const LateBound ns = logonOutlookNamespace(application);
  LateBound item = ns.object(u"GetDefaultFolder", {Variant(olFolderSentMail)})
                       .object(u"Items")
                       .object(u"Add", {Variant(u"IPM.Note")});
  LateBound list = item.object(u"Recipients");
  for (const RecipientRow& row : rows) {
    LateBound added = list.object(
        u"Add",
        {Variant(FormatRecipientName(row.firstName, row.lastName, row.address, nameOrder))});
    added.put(u"Type", Variant(static_cast<int>(row.type)));
  }
  item.put(u"Subject", Variant(WideString(subject)));
  const WideString text(body);
  if (WideUpperCase(WideTrim(text)).starts_with(u"<HTML>")) {
    item.put(u"Body", Variant(text));
    item.put(u"HTMLBody", Variant(text));
    if (OutlookVersion() > 9) item.put(u"BodyFormat", Variant(olFormatHTML));
  } else {
    item.put(u"Body", Variant(text));
  }
  try {
    item.call(u"Display", {Variant(false)});
  } catch (const ComError& e) {
    if (e.hr() < 0) throw;
  }
}

void debugOleError(const char16_t* format, const ComError& e) {
  outputDebugString(WideFormat(format, {e.description(), static_cast<int>(e.hr())}));
}

// The version of the Outlook behind application, read from an item it creates in
// Drafts; the item is deleted again.
int probeVersion(const LateBound& application) {
  int version = -1;
  try {
    const LateBound ns = logonOutlookNamespace(application);
    LateBound item = ns.object(u"GetDefaultFolder", {Variant(olFolderDrafts)})
                         .object(u"Items")
                         .object(u"Add", {Variant(u"IPM.Note")});
    struct DeleteItem {
      LateBound& item;
      ~DeleteItem() {
        try {
          item.call(u"Delete");
        } catch (const std::exception&) {
          // The probe's answer stands whether or not its item could be removed.
        }
      }
    } remove{item};
    WideString text;
    try {
      text = item.object(u"Application").get(u"Version").toString();
    } catch (const std::exception& e) {
      outputDebugString(
          u"HrGetVersionEx error accessing Item.Application.Version; retry using "
          u"Item.OutlookVersion: " +
          ExceptionMessageText(e));
      item.call(u"Save");
      text = item.get(u"OutlookVersion").toString();
    }
    version = MajorVersionOf(text);
  } catch (const ComError& e) {
    if (version == -1) version = GetOutlookMajorVersion();
    debugOleError(u"HrGetVersionEx Exception: %s (ErrorCode: %d)", e);
  } catch (const std::exception& e) {
    if (version == -1) version = GetOutlookMajorVersion();
    outputDebugString(u"HrGetVersionEx Exception: " + ExceptionMessageText(e));
  }
  return version;
}

}  // namespace

WideString FormatRecipientName(WideStringView firstName, WideStringView lastName,
                               WideStringView address, LONG nameOrder) {
  WideString name;
  if (!firstName.empty() && !lastName.empty())
    name = nameOrder == guiw::noLastFirst ? WideString(lastName) + u", " + WideString(firstName)
                                          : WideString(firstName) + u" " + WideString(lastName);
  else
    name = WideString(firstName.empty() ? lastName : firstName);
  if (name.empty()) return WideString(address);
  if (address.empty()) return name;
  return WideFormat(u"%s <%s>", {name, address});
}

void WriteEmail(TMMDataMgr& dataMgr, WideStringView mainTable, WideStringView entityID,
                WideStringView subject, WideStringView body, LONG nameOrder,
                WideStringView emailField) {
  const WideString table = WideTrim(mainTable);
  if (table.empty()) return showErrorBox(TranslateToWide(msg::kNoMainTable));
  const MainTable* main = nullptr;
  for (const MainTable& t : kMainTables)
    if (SameText(WideStringView(table), t.table)) main = &t;
  if (!main) return showErrorBox(TranslateToWide(msg::kBadMainTable));
  const WideString id = WideTrim(entityID);
  if (id.empty()) return showErrorBox(TranslateToWide(msg::kNoEntityID));
  try {
    const char16_t* column = kDefaultAddressColumn;
    for (const char16_t* name : kAddressColumns)
      if (SameText(emailField, name)) column = name;
    dataMgr.DoQuery(WideFormat(kRecipientSQL, {column, main->table, main->keyField}), {id});
    const auto& rs = dataMgr.ADOQuery().Recordset();
    if (!rs || rs->State() != ado::adStateOpen || rs->atEOF())
      return showErrorBox(TranslateToWide(msg::kNotLocated));
    auto row = createInstance<guiw::IMultidimensionalArray>(guiw::CLSID_MultidimensionalArray);
    throwIfFailed(row->Resize(1, kRecipientColumns));
    for (int c = 0; c < 3; ++c)
      throwIfFailed(row->SetValue(0, c, Variant(GetFieldAsWide(rs->field(static_cast<long>(c))))));
    throwIfFailed(row->SetValue(0, 3, Variant(static_cast<int>(rtTo))));
    Variant recipients(static_cast<IDispatch*>(row.get()));
    WriteEmailEx(recipients, subject, body, nameOrder);
  } catch (const std::exception& e) {
    showUnexpectedError(msg::kWriteEmailError, e);
  }
}

void WriteEmailEx(const VARIANT& recipients, WideStringView subject, WideStringView body,
                  LONG nameOrder) {
  try {
    const auto table = recipientsTable(recipients);
    const std::vector<RecipientRow> rows = readRows(table.get());
    auto helper = std::make_unique<TMAPIEmailHelper>();
    if (helper->MAPIInitialized()) {
      draftThroughMapi(*helper, rows, subject, body, nameOrder);
    } else {
      helper.reset();
      draftThroughOutlook(rows, subject, body, nameOrder);
    }
  } catch (const std::exception& e) {
    showUnexpectedError(msg::kWriteEmailExError, e);
  }
}

bool OutlookIsAvailable() {
  bool result = g_probe.available;
  try {
    if (g_probe.probed) return result;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(u"Outlook.Application", &clsid))) return result;
    g_probe.probed = true;
    try {
      {
        const LateBound application(createInstance<IDispatch>(clsid));
        g_probe.majorVersion = probeVersion(application);
      }  // the application is released before the outcome is kept
      g_probe.available = result = true;
    } catch (const ComError& e) {
      debugOleError(u"OutlookIsAvailable Exception: %s (ErrorCode: %d)", e);
      result = false;
    } catch (const std::exception& e) {
      outputDebugString(u"OutlookIsAvailable: FALSE: " + ExceptionMessageText(e));
      result = false;
    }
  } catch (const ComError& e) {
    debugOleError(
        u"There was an error in the call to OutlookIsAvailable. Error: %s (ErrorCode: %d).", e);
  } catch (const std::exception& e) {
    outputDebugString(u"There was an error in the call to OutlookIsAvailable. Error: " +
                      ExceptionMessageText(e));
  }
  return result;
}

LONG OutlookVersion() {
  if (!g_probe.probed) OutlookIsAvailable();
  return g_probe.majorVersion;
}

void ResetOutlookProbe() {
  g_probe = OutlookProbe{};
}

WideString DefaultMapiProfileName() {
  try {
    const TMAPIProfiles profiles;
    if (profiles.DefaultIndex() < 0) return {};
    return ansiToWide(profiles.GetName(profiles.DefaultIndex()));
  } catch (const std::exception&) {
    return {};  // no profile is as good as an unreadable one here
  }
}

}  // namespace qdx
