// qdxhost doc new FILE [--template FILE.dot] [NAME=VALUE ...] and qdxhost doc show
// FILE: a merge document
// made and read as the CRM client and the engine do, through the registered
// "QDXDocW.QDXDocument" class and IDispatch by name only.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/client/host_command.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"
#include "platform/storage/storage.h"
#include "typelibs/qdxdocw.h"

namespace qdx::host {
namespace {

using Automation = LateBound;

// The names of the interface's readable properties without arguments, in table order.
std::vector<std::u16string> readableProperties(const Automation& object) {
  ComPtr<ITypeInfo> info;
  throwIfFailed(object.dispatch()->GetTypeInfo(0, 0, info.put()));
  const TypeAttrPtr attr = typeAttrOf(info.get());
  std::vector<std::u16string> names;
  for (UINT k = 0; k < attr->cFuncs; ++k) {
    FUNCDESC* desc = nullptr;
    if (FAILED(info->GetFuncDesc(k, &desc)))
      continue;  // a member without a description is not listed
    const FuncDescPtr func(desc, FuncDescRelease{info});
    if (func->invkind == INVOKE_PROPERTYGET && func->cParams == 0 &&
        !(func->wFuncFlags & FUNCFLAG_FHIDDEN)) {
      Bstr name;
      UINT count = 0;
      if (SUCCEEDED(info->GetNames(func->memid, name.put(), 1, &count)) && count == 1)
        names.push_back(name.str());
    }
  }
  return names;
}

Automation createDocument() {
  ComPtr<IUnknown> object = createInstanceByName(docw::kQDXDocumentProgId);
  return Automation(object.query<IDispatch>());
}

std::u16string absoluteName(const std::string& file) {
  return utf8ToUtf16(
      std::filesystem::absolute(std::filesystem::path(file)).lexically_normal().string());
}

// The summary set takes Author and Title; every other name is a mail-merge property.
bool isSummaryProperty(std::u16string_view name) {
  return name == u"Author" || name == u"Title";
}
bool isDocumentText(std::u16string_view name) {
  return name == u"PlainText" || name == u"RichText";
}

constexpr CommandOption kNewOptions[] = {
    {"--template", "FILE.dot", "insert this Word template into the new document"},
};

int docNew(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kNewOptions);
  const std::vector<std::string>& operands = parsed.operands();
  if (operands.empty()) throw UsageError{"missing FILE"};
  std::vector<std::pair<std::u16string, std::u16string>> values;
  const std::u16string templateFile =
      parsed.has("--template") ? absoluteName(parsed.value("--template")) : std::u16string();
  for (std::size_t k = 1; k < operands.size(); ++k) {
    const std::string& a = operands[k];
    const auto eq = a.find('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError{"expected NAME=VALUE, not '" + a + "'"};
    values.emplace_back(utf8ToUtf16(a.substr(0, eq)), utf8ToUtf16(a.substr(eq + 1)));
  }
  const std::u16string file = absoluteName(operands[0]);

  ComApartment apartment;
  Automation doc = createDocument();
  doc.call(u"CreateNew", {Variant(file)});
  try {
    const Automation mailMerge = doc.object(u"MailMergeInformation");
    const Automation summary = doc.object(u"SummaryInformation");
    if (!templateFile.empty()) doc.call(u"InsertTemplate", {Variant(templateFile), Variant(u"")});
    for (const auto& [name, value] : values) {
      // PlainText and RichText belong to the document itself.
      const Automation& target = isDocumentText(name)      ? doc
                                 : isSummaryProperty(name) ? summary
                                                           : mailMerge;
      if (!target.has(name)) throw UsageError{"unknown property '" + utf16ToUtf8(name) + "'"};
      try {
        target.put(name, Variant(value));  // the object converts the text to the property's type
      } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot set " + utf16ToUtf8(name) + " to '" + utf16ToUtf8(value) +
                                 "': " + e.what());
      }
    }
    if (!doc.call(u"Commit").toBool())
      throw std::runtime_error("the document could not be committed");
    doc.call(u"Close");
  } catch (...) {
    // A document that could not be filled as asked is not left behind half made.
    doc.call(u"Close");
    std::error_code ignored;
    std::filesystem::remove(pathFromWide(file), ignored);
    throw;
  }
  std::printf("Created %s\n", utf16ToUtf8(file).c_str());
  return 0;
}

// Text read from a file as it may reach a terminal: an ESC or BEL planted in a
// document would drive the terminal.
std::string printable(std::u16string_view text) {
  return utf16ToUtf8(escapeControlCharacters(text, ControlEscape::Octal));
}

std::string shown(const Variant& value) {
  if (value.vt == VT_BOOL) return value.boolVal ? "True" : "False";
  return printable(value.toString());
}

// The scrambled connection string turns back into the password with the default key,
// so only whether it is set, and its length, are shown.
bool isSecret(std::u16string_view name) {
  return name == u"ConnectionString";
}

void printSet(const char* title, const Automation& set) {
  std::printf("%s\n", title);
  for (const std::u16string& name : readableProperties(set)) {
    const Variant value = set.get(name);
    // Empty texts and dates never set say nothing.
    if ((value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0) ||
        (value.vt == VT_DATE && value.date == 0))
      continue;
    if (isSecret(name))
      std::printf("  %s = set (%zu characters)\n", printable(name).c_str(),
                  value.toString().size());
    else
      std::printf("  %s = %s\n", printable(name).c_str(), shown(value).c_str());
  }
}

void printList(const char* title, const Automation& list,
               std::initializer_list<const char16_t*> fields) {
  const LONG count = list.get(u"Count").toInt32();
  std::printf("%s (%ld)\n", title, static_cast<long>(count));
  for (LONG k = 0; k < count; ++k) {
    const Automation item(list.call(u"Item", {Variant(static_cast<int>(k))}).toDispatch());
    std::string line;
    for (const char16_t* field : fields)
      line += (line.empty() ? "" : ", ") + printable(field) + "=" + shown(item.get(field));
    std::printf("  %ld: %s\n", static_cast<long>(k), line.c_str());
  }
}

constexpr CLSID kMergeDocumentClass = makeGuid("{9461E875-454A-4878-8855-A86A904F6B5A}");

// The file's root class and elements, read before the document object holds the
// file (a host may look at any compound file through the platform).
struct FileOutline {
  CLSID rootClass = GUID_NULL;
  std::vector<std::string> elements;
};

FileOutline outline(const std::u16string& file) {
  FileOutline result;
  ComPtr<IStorage> root;
  if (FAILED(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                            root.put())))
    return result;
  STATSTG self{};
  if (SUCCEEDED(root->Stat(&self, STATFLAG_NONAME))) result.rootClass = self.clsid;
  ComPtr<IEnumSTATSTG> elements;
  if (FAILED(root->EnumElements(0, nullptr, 0, elements.put()))) return result;
  STATSTG st{};
  while (elements->Next(1, &st, nullptr) == S_OK) {
    // "\005SummaryInformation" and its sisters start with a control character.
    std::string name = printable(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STORAGE)
      name += " (storage)";
    else
      name += " (" + std::to_string(static_cast<unsigned long long>(st.cbSize)) + " bytes)";
    result.elements.push_back(std::move(name));
  }
  std::sort(result.elements.begin(), result.elements.end());
  return result;
}

int docShow(std::span<const std::string> args) {
  const std::vector<std::string> operands = parseArgs(args, {}).operands();
  if (operands.size() != 1)
    throw UsageError{operands.empty() ? "missing FILE" : "expected one FILE"};
  const std::u16string file = absoluteName(operands[0]);
  ComApartment apartment;
  const FileOutline shape = outline(file);
  Automation doc = createDocument();
  doc.call(u"Open", {Variant(file)});  // refuses what is not a merge or Word document
  const bool mergeDocument = shape.rootClass == kMergeDocumentClass;
  std::printf("File %s\n", printable(file).c_str());
  std::printf("Kind %s\n", mergeDocument ? "merge document" : "Word document");
  printSet("SummaryInformation", doc.object(u"SummaryInformation"));
  printSet("DocumentSummaryInformation", doc.object(u"DocumentSummaryInformation"));
  if (mergeDocument) {
    printSet("MailMergeInformation", doc.object(u"MailMergeInformation"));
    std::printf("HasTemplate %s\n", shown(doc.get(u"HasTemplate")).c_str());
    printList("Attachments", doc.object(u"Attachments"),
              {u"AttachmentType", u"FileID", u"FileName", u"FullPath", u"PluginAttachID"});
    printList("Enclosures", doc.object(u"Enclosures"), {u"Count", u"Name"});
  }
  doc.call(u"Close");
  std::printf("Streams\n");
  for (const std::string& element : shape.elements) std::printf("  %s\n", element.c_str());
  return 0;
}

constexpr SubCommand kSubCommands[] = {
    {"new", "FILE [--template FILE.dot] [NAME=VALUE ...]",
     "create a merge document; each NAME=VALUE sets a mail-merge property, Author or Title, "
     "or the document's PlainText or RichText",
     kNewOptions, docNew},
    {"show",
     "FILE",
     "print a merge document's (or Word document's) properties and streams",
     {},
     docShow},
};

}  // namespace
}  // namespace qdx::host

QDX_HOST_COMMANDS(doc, "doc", "new|show [ARGS]",
                  "merge documents, made and read through the document library",
                  qdx::host::kSubCommands)
