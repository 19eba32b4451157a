// qdxhost gui select-name --account ID and gui select-names --group NAME [--max-to one]:
// the library's name pickers filled with contacts of the sample database, as a host
// fills them, with the choice printed.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "host/client/sample_groups.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

// CONTACTID, FIRSTNAME, LASTNAME, EMAIL, ACCOUNTID, ACCOUNT of the contacts whose
// column equals value.
std::shared_ptr<ado::Recordset> contactsWhere(ado::Connection& db, const char16_t* column,
                                              const std::u16string& value) {
  ado::Command command;
  command.ActiveConnection = db.shared_from_this();
  command.CommandText =
      std::u16string(
          u"SELECT CONTACTID, FIRSTNAME, LASTNAME, EMAIL, ACCOUNTID, ACCOUNT FROM "
          u"CONTACT WHERE ") +
      column + u" = ? ORDER BY CONTACTID";
  command.parameters().Append(command.CreateParameter(u"Value", ado::adVarWChar, ado::adParamInput,
                                                      static_cast<long>(value.size()),
                                                      Variant(value)));
  return command.Execute();
}

std::u16string text(const std::shared_ptr<ado::Recordset>& rs, long column) {
  const Variant value = rs->field(column).Value();
  return value.vt == VT_NULL ? std::u16string() : value.toString();
}

std::string option(std::span<const std::string> args, const std::string& name, bool required) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
    return args[i + 1];
  }
  if (required) throw UsageError{name + " is required"};
  return {};
}

void onlyOptions(std::span<const std::string> args, std::initializer_list<const char*> names) {
  for (std::size_t i = 0; i < args.size(); i += 2) {
    bool known = false;
    for (const char* name : names) known = known || args[i] == name;
    if (!known) throw UsageError{"unknown argument '" + args[i] + "'"};
  }
}

int selectName(GuiSession& session, std::span<const std::string> args) {
  onlyOptions(args, {"--account"});
  const std::u16string account = utf8ToUtf16(option(args, "--account", true));
  auto db = ado::Connection::create();
  db->Open(session.connection());
  auto rs = contactsWhere(*db, u"ACCOUNTID", account);
  // An account the database does not hold is an error, not an empty choice.
  if (rs->atEOF())
    throw std::runtime_error("no account with the id '" + utf16ToUtf8(account) + "' has contacts");
  const LateBound picker(createInstanceByName(u"QDXMMGUIW.SelectName").query<IDispatch>());
  picker.call(u"CreateWindow");
  for (; !rs->atEOF(); rs->MoveNext())
    picker.call(u"AddContactInfo",
                {Variant(text(rs, 4)), Variant(text(rs, 5)), Variant(text(rs, 0)),
                 Variant(text(rs, 1)), Variant(text(rs, 2)), Variant(u""), Variant(u"")});
  if (picker.call(u"ShowModal").toInt32() == guiw::resOk)
    std::printf("contact: %s %s (%s)\n",
                utf16ToUtf8(picker.get(u"SelectedFirstName").toString()).c_str(),
                utf16ToUtf8(picker.get(u"SelectedLastName").toString()).c_str(),
                utf16ToUtf8(picker.get(u"SelectedContactID").toString()).c_str());
  else
    std::printf("canceled\n");
  picker.call(u"DestroyWindow");
  return 0;
}

int selectNames(GuiSession& session, std::span<const std::string> args) {
  onlyOptions(args, {"--group", "--max-to"});
  const std::u16string group = utf8ToUtf16(option(args, "--group", true));
  const std::string maxTo = option(args, "--max-to", false);
  if (!maxTo.empty() && maxTo != "one") throw UsageError{"--max-to is one"};
  auto db = ado::Connection::create();
  db->Open(session.connection());
  const std::u16string ids = groupContacts(*db, group);
  const LateBound picker(createInstanceByName(u"QDXMMGUIW.SelectEmailNames").query<IDispatch>());
  picker.call(u"CreateWindow");
  if (!maxTo.empty()) picker.put(u"MaxTo", Variant(0));  // maxOne
  std::size_t start = 0;
  while (start < ids.size()) {
    std::size_t comma = ids.find(u',', start);
    if (comma == std::u16string::npos) comma = ids.size();
    const std::u16string id = ids.substr(start, comma - start);
    start = comma + 1;
    for (auto rs = contactsWhere(*db, u"CONTACTID", id); !rs->atEOF(); rs->MoveNext())
      picker.call(
          u"AddContactInfo",
          {Variant(text(rs, 4)), Variant(text(rs, 5)), Variant(text(rs, 0)), Variant(text(rs, 3)),
           Variant(text(rs, 1)), Variant(text(rs, 2)), Variant(u""), Variant(u""), Variant(false)});
  }
  if (picker.call(u"ShowModal").toInt32() == guiw::resOk) {
    const LateBound recipients(picker.get(u"Recipients"));
    const int count = recipients.get(u"Count").toInt32();
    static const char* const kTypes[] = {"To", "CC", "BCC"};
    for (int i = 0; i < count; ++i) {
      const LateBound r(recipients.call(u"GetItem", {Variant(i)}));
      const int type = r.get(u"Type_").toInt32();
      std::printf("%s: %s %s <%s>\n", type >= 0 && type <= 2 ? kTypes[type] : "?",
                  utf16ToUtf8(r.get(u"FirstName").toString()).c_str(),
                  utf16ToUtf8(r.get(u"LastName").toString()).c_str(),
                  utf16ToUtf8(r.get(u"EmailAddress").toString()).c_str());
    }
    if (count == 0) std::printf("no recipients\n");
  } else {
    std::printf("canceled\n");
  }
  picker.call(u"DestroyWindow");
  return 0;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(select_name, "select-name", "--account ID", qdx::host::selectName)
QDX_GUI_COMMAND(select_names, "select-names", "--group NAME [--max-to one]", qdx::host::selectNames)
