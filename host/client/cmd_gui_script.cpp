// qdxhost gui script MEMBER [ARG...]: calls one member of a new MailMergeGUI object by
// name, as page script does. The texts go as they are; the object's type information
// coerces them to the declared types. Where the member takes a Params bag, a new one
// with the usual named values is passed and its values are printed afterwards.
#include <cstdio>
#include <string>
#include <vector>

#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/collation.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/host_request.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

// The named values the members report in, in the order they are printed.
constexpr const char16_t* kBagNames[] = {u"Error", u"Success", u"Result", u"Selection"};

struct MemberInfo {
  INVOKEKIND kind = INVOKE_FUNC;
  std::vector<std::u16string> parameters;  // names, in order
  std::vector<VARTYPE> types;
};

// The member's kind and parameters from the object's type information; a property
// with both halves is read without arguments and written with one.
MemberInfo describe(IDispatch* object, const std::u16string& name, std::size_t argumentCount) {
  ComPtr<ITypeInfo> info;
  throwIfFailed(object->GetTypeInfo(0, 0, info.put()));
  const TypeAttrPtr attr = typeAttrOf(info.get());
  std::vector<MemberInfo> found;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    const FuncDescPtr desc = funcDescOf(info.get(), i);
    Bstr member;
    UINT count = 0;
    if (FAILED(info->GetNames(desc->memid, member.put(), 1, &count)) ||
        compareText(member.view(), name, true) != 0)
      continue;
    MemberInfo m;
    m.kind = desc->invkind;
    std::vector<BSTR> names(static_cast<std::size_t>(desc->cParams) + 1, nullptr);
    UINT got = 0;
    info->GetNames(desc->memid, names.data(), static_cast<UINT>(names.size()), &got);
    for (SHORT p = 0; p < desc->cParams; ++p) {
      const std::size_t at = static_cast<std::size_t>(p) + 1;
      m.parameters.emplace_back(at < got && names[at] ? std::u16string(names[at]) : u"");
      m.types.push_back(desc->lprgelemdescParam[p].tdesc.vt);
    }
    for (UINT k = 0; k < got; ++k) SysFreeString(names[k]);
    found.push_back(std::move(m));
  }
  if (found.empty()) throw UsageError{"MailMergeGUI has no member " + utf16ToUtf8(name)};
  for (const MemberInfo& m : found) {
    const bool put = m.kind == INVOKE_PROPERTYPUT;
    if (found.size() == 1 || put == (argumentCount > 0)) return m;
  }
  return found.front();
}

ComPtr<enginew::IParams> newBag() {
  ComPtr<enginew::IParams> bag = CoParamsCreate();
  for (const char16_t* name : kBagNames) {
    ComPtr<enginew::IParam> added;
    const Variant value = name == std::u16string_view(u"Success") ? Variant(false) : Variant(u"");
    throwIfFailed(bag->AddNameValuePair(Bstr(name).get(), value, added.put()));
  }
  return bag;
}

std::string text(const Variant& value) {
  if (value.vt == VT_NULL) return "Null";
  if (value.vt == VT_EMPTY) return "";
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) return "(object)";
  return utf16ToUtf8(value.toString());
}

int script(GuiSession& session, std::span<const std::string> all) {
  // Its arguments are the member's; an option here is a mistake, named as such.
  const std::vector<std::string> args = parseArgs(all, {}).operands();
  if (args.empty()) throw UsageError{"which member?"};
  const std::u16string member = utf8ToUtf16(args.front());
  const std::span<const std::string> texts = std::span(args).subspan(1);
  const LateBound gui(createInstanceByName(guiw::kMailMergeGUIProgId).query<IDispatch>());
  // The members that query the database find the sample one, as ADMIN.
  gui.put(u"TransportType", Variant(guiw::transNative));
  gui.put(u"ConnectionString", Variant(session.connection()));
  gui.put(u"UserID", Variant(utf8ToUtf16(crmdb::kAdminUserId)));

  const MemberInfo info = describe(gui.dispatch(), member, texts.size());
  std::vector<Variant> arguments;
  ComPtr<enginew::IParams> bag;
  std::size_t next = 0;
  for (std::size_t p = 0; p < info.parameters.size(); ++p) {
    if (info.types[p] == VT_VARIANT && info.parameters[p] == u"Params") {
      if (!bag) bag = newBag();
      arguments.emplace_back(static_cast<IDispatch*>(bag.get()));
    } else if (next < texts.size()) {
      arguments.emplace_back(utf8ToUtf16(texts[next++]));
    }
  }
  if (next < texts.size()) throw UsageError{"too many arguments for " + args.front()};

  if (info.kind == INVOKE_PROPERTYPUT) {
    if (arguments.empty()) throw UsageError{args.front() + " needs a value"};
    gui.put(member, arguments.back());
  } else {
    const Variant result =
        gui.invoke(member, info.kind == INVOKE_PROPERTYGET ? DISPATCH_PROPERTYGET : DISPATCH_METHOD,
                   arguments);
    if (result.vt != VT_EMPTY) std::printf("%s\n", text(result).c_str());
  }
  if (bag) {
    for (const char16_t* name : kBagNames) {
      ComPtr<enginew::IParam> param;
      Variant value;
      if (SUCCEEDED(bag->IndexOf(Bstr(name).get(), param.put())) && param) param->get_Value(&value);
      std::printf("%s=%s\n", utf16ToUtf8(name).c_str(), text(value).c_str());
    }
  }
  return 0;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(script, "script", "MEMBER [ARG...]",
                "call a member of the MailMergeGUI object, as a CRM page script does; prints "
                "its result and the bag it filled",
                {}, qdx::host::script)
