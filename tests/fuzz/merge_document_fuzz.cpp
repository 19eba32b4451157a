// fuzz-libs: qdxdocprops qdxdocument
// A merge document file of untrusted bytes, opened as a user's file is: Open, then
// every property getter of the document and of the objects it hands out (the three
// property sets, the attachment and enclosure lists and their items), the texts and
// the stored template; after Close the file's summary and custom properties as the
// template reader takes them, a compress that must leave a compound file, and a
// commit that must open again. A damaged file must only ever fail a call with the
// document's error or answer False, and an open document must answer every
// property; a crash, a hang, runaway memory, undefined behaviour or a
// standard-library failure leaking out as a call's error counts as a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/attachments.h"
#include "document/properties/document_properties.h"
#include "document/properties/mail_merge_doc_prop.h"
#include "document/qdx_document.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "shared/scrambler.h"

namespace {

using namespace qdx;

// Standard-library failures that say the reader let bad data through to a
// container or a conversion instead of refusing it.
bool isLibraryFailure(std::u16string_view text) {
  for (std::u16string_view marker : {u"vector::", u"basic_string", u"bitset", u"_M_", u"stoi",
                                     u"stol", u"stod", u"std::", u"out_of_range", u"length_error"})
    if (text.find(marker) != std::u16string_view::npos) return true;
  return false;
}

// A member by name; a failed call is fine as long as it is one of ours.
bool tryGet(const LateBound& object, std::u16string_view name, Variant& value,
            std::vector<Variant> args = {}) {
  try {
    value = object.get(name, std::move(args));
    return true;
  } catch (const ComError& e) {
    if (isLibraryFailure(e.description())) __builtin_trap();
    return false;
  }
}

void walk(const LateBound& object, int depth);

// Every item of a collection, by index and through its enumerator.
void walkCollection(const LateBound& list, int depth) {
  Variant count;
  if (!tryGet(list, u"Count", count)) __builtin_trap();
  const LONG n = count.toInt32();
  for (LONG i = -1; i <= n; ++i) {
    Variant item;
    // Exactly the listed items exist.
    const bool listed = i >= 0 && i < n;
    if (tryGet(list, u"Item", item, {Variant(static_cast<int>(i))}) != listed) __builtin_trap();
    if (listed) walk(LateBound(item), depth + 1);
  }
  Variant unknown;
  if (!tryGet(list, u"_NewEnum", unknown)) __builtin_trap();
  const ComPtr<IEnumVARIANT> items = unknown.toUnknown().query<IEnumVARIANT>();
  if (!items) __builtin_trap();
  LONG seen = 0;
  for (Variant item; items->Next(1, item.put(), nullptr) == S_OK; ++seen) {
  }
  if (seen != n) __builtin_trap();
}

// Every property without arguments of the object's type information, each of
// which an open document must answer; objects it hands out are walked too. The
// texts are streams read on demand, not properties held: they are read apart.
void walk(const LateBound& object, int depth) {
  if (depth > 3) return;
  ComPtr<ITypeInfo> info;
  if (FAILED(object.dispatch()->GetTypeInfo(0, 0, info.put())) || !info) return;
  const TypeAttrPtr attr = typeAttrOf(info.get());
  bool collection = false;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    const FuncDescPtr func = funcDescOf(info.get(), i);
    if (func->invkind != INVOKE_PROPERTYGET || func->cParams != 0) continue;
    Bstr name;
    UINT names = 0;
    if (FAILED(info->GetNames(func->memid, name.put(), 1, &names)) || names != 1) continue;
    const std::u16string_view member = name.view();
    if (member == u"_NewEnum") {
      collection = true;
      continue;
    }
    if (member == u"PlainText" || member == u"RichText") continue;
    Variant value;
    if (!tryGet(object, member, value)) __builtin_trap();
    if (value.type() == VT_DISPATCH) {
      if (value.pdispVal) walk(LateBound(value), depth + 1);
      continue;
    }
    // Callers show the values as text: dates and numbers as read must convert.
    try {
      const std::u16string text = value.toString();
      // The merge unscrambles the stored connection string.
      if (member == u"ConnectionString") (void)CryptString(wideToAnsi(text), "", false);
    } catch (const ComError&) {
    } catch (const Exception&) {
    }
  }
  if (collection) walkCollection(object, depth);
  // The sets answer whether each of their properties was read, by index.
  if (object.has(u"WasRead"))
    for (int index = -1; index <= 90; ++index) {
      Variant read;
      if (!tryGet(object, u"WasRead", read, {Variant(index)})) __builtin_trap();
    }
}

bool isCall(HRESULT hr) {
  if (SUCCEEDED(hr)) return true;
  ComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, error.put()) == S_OK && error) {
    Bstr text;
    error->GetDescription(text.put());
    if (isLibraryFailure(text.view())) __builtin_trap();
  }
  return false;
}

// What the template reader takes from a file: the property sets it lists and
// the e-mail settings among the custom properties. Its callers take any
// std::exception as a failed read; a logic error means bad data got through.
void readProperties(const std::u16string& file) {
  for (const GUID& set :
       {FMTID_SummaryInformation, FMTID_DocSummaryInformation, FMTID_UserDefinedProperties}) {
    try {
      const TPropertyStore store(file, set);
      for (const TProperty& property : store.Properties()) {
        (void)store.GetPropertyText(property.name);
        (void)store.ReadProperty(Variant(static_cast<int>(property.id)), Variant());
        (void)GetVarTypeName(property.vt);
      }
    } catch (const std::logic_error&) {
      __builtin_trap();
    } catch (const std::exception&) {
    }
  }
  try {
    TMailMergeDocProp settings;
    settings.LoadFromFile(file, [](const std::u16string&, const std::string&) {});
    (void)settings.GetEmailAddressSQL();
  } catch (const std::logic_error&) {
    __builtin_trap();
  } catch (const std::exception&) {
  }
}

struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_qmd.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    document = utf8ToUtf16((dir / "document.qmd").string());
    templateFile = utf8ToUtf16((dir / "template.dot").string());
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      std::filesystem::remove_all(entry.path());
  }
  std::filesystem::path dir;
  std::u16string document;
  std::u16string templateFile;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    doc::RegisterAttachmentStreamClasses();
    return true;
  }();
  (void)registered;
  static const Scratch scratch;
  scratch.clear();
  {
    std::ofstream out(scratch.dir / "document.qmd", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  bool committed = false;
  {
    const ComPtr<doc::TQDXDocument> document = makeObject<doc::TQDXDocument>();
    VARIANT_BOOL result = VARIANT_FALSE;
    if (!isCall(document->Open(Bstr(scratch.document).get(), &result)) || !result) {
      document->Close();
      scratch.clear();
      return 0;
    }
    const LateBound object{ComPtr<IDispatch>(document)};
    walk(object, 0);
    // The texts and the template are read on demand, not by the getters above.
    Variant text;
    (void)tryGet(object, u"PlainText", text);
    (void)tryGet(object, u"RichText", text);
    VARIANT_BOOL extracted = VARIANT_FALSE;
    if (isCall(document->ExtractTemplate(Bstr(scratch.templateFile).get(), VARIANT_TRUE,
                                         &extracted)) &&
        extracted)
      readProperties(scratch.templateFile);
    VARIANT_BOOL saved = VARIANT_FALSE;
    committed = isCall(document->Commit(&saved)) && saved;
    document->Close();
  }
  readProperties(scratch.document);

  // Compressing rewrites any compound file; what it leaves must be one.
  {
    const ComPtr<doc::TQDXDocument> tool = makeObject<doc::TQDXDocument>();
    VARIANT_BOOL compressed = VARIANT_FALSE;
    if (isCall(tool->Compress(Bstr(scratch.document).get(), &compressed)) && compressed &&
        !doc::IsStorageFile(scratch.document))
      __builtin_trap();
  }

  // What we wrote into a file that opened must open again.
  if (committed) {
    const ComPtr<doc::TQDXDocument> again = makeObject<doc::TQDXDocument>();
    VARIANT_BOOL result = VARIANT_FALSE;
    if (!isCall(again->Open(Bstr(scratch.document).get(), &result)) || !result) __builtin_trap();
    walk(LateBound(ComPtr<IDispatch>(again)), 0);
    again->Close();
  }
  scratch.clear();
  return 0;
}
