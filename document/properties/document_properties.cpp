#include "document/properties/document_properties.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>

#include "document/property_set_stream.h"
#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/storage/package_properties.h"
#include "platform/storage/storage.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

constexpr DWORD kDictionaryId = 0;
constexpr DWORD kCodePageId = 1;
// Ids from here up are the set's own markers (locale, behaviour), not properties.
constexpr DWORD kFirstReservedId = 0x80000000u;

std::string hexName(DWORD id) {
  char text[16];
  std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(id));
  return text;
}

// The bytes of one vector element of this type, its padding to four bytes
// included; 0 when the type has no form here or the element does not fit.
std::size_t elementSize(VARTYPE vt, std::span<const BYTE> v) {
  std::size_t size = 0;
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      size = 1;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      size = 2;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
      size = 4;
      break;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_FILETIME:
      size = 8;
      break;
    case VT_CLSID:
      size = 16;
      break;
    case VT_BSTR:
    case VT_LPSTR:
    case VT_BLOB:
      if (v.size() < 4) return 0;
      size = 4 + std::size_t{static_cast<DWORD>(doc::ValueAsI4(v))};
      break;
    case VT_LPWSTR:
      if (v.size() < 4) return 0;
      size = 4 + 2 * std::size_t{static_cast<DWORD>(doc::ValueAsI4(v))};
      break;
    default:
      return 0;
  }
  if (size > v.size()) return 0;
  // The last element may lack its padding.
  return std::min((size + 3) & ~std::size_t{3}, v.size());
}

// A vector (count, then the elements) as an array of its converted elements; Empty
// when an element cannot be read. Elements of VT_VARIANT carry their own type word.
Variant vectorToVariant(VARTYPE elementType, std::span<const BYTE> v) {
  if (v.size() < 4) return {};
  const DWORD count = static_cast<DWORD>(doc::ValueAsI4(v));
  std::span<const BYTE> rest = v.subspan(4);
  if (count > rest.size() / 4) return {};  // every element takes at least four bytes
  SafeArray elements(VT_VARIANT, count);
  for (DWORD i = 0; i < count; ++i) {
    VARTYPE type = elementType;
    if (elementType == VT_VARIANT) {
      if (rest.size() < 4) return {};
      type = static_cast<VARTYPE>(doc::ValueAsI4(rest));
      rest = rest.subspan(4);
    }
    const std::size_t size = elementSize(type, rest);
    if (size == 0) return {};
    const Variant element = PropVariantToVariant(type, rest.first(size));
    if (element.isEmpty()) return {};
    elements.putVariant({static_cast<LONG>(i)}, element);
    rest = rest.subspan(size);
  }
  Variant result;
  result.vt = VT_ARRAY | VT_VARIANT;
  result.parray = elements.detach();
  return result;
}

// A local date-time from a FILETIME held as UTC.
Variant localDate(const FILETIME& utc) {
  return Variant::fromDate(doc::FileTimeToDateTime(utc, 1));
}

}  // namespace

// ---------------------------------------------------------------------------

TPropertyStore::TPropertyStore(const std::u16string& fileName, const GUID& formatId)
    : m_fileName(fileName), m_formatId(formatId) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(pathFromWide(fileName), error))
    throw EPropertyStoreError("The file \"%s\" was not found.", {WideToAnsi(fileName)});
  if (storage::isZipPackage(fileName))
    LoadPackage();
  else
    LoadCompoundFile();
  m_open = true;
}

void TPropertyStore::LoadCompoundFile() {
  ComPtr<IStorage> root;
  HRESULT hr = StgOpenStorage(m_fileName.c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                              nullptr, 0, root.put());
  if (FAILED(hr)) throw EOleSysError(hr);
  // The user-defined set is the second section of the document-summary stream.
  const bool summary = m_formatId == FMTID_SummaryInformation;
  const bool inDocumentSummary =
      m_formatId == FMTID_DocSummaryInformation || m_formatId == FMTID_UserDefinedProperties;
  if (!summary && !inDocumentSummary) throw EOleSysError(STG_E_FILENOTFOUND);
  ComPtr<IStream> stream;
  hr = root->OpenStream(summary ? u"\005SummaryInformation" : u"\005DocumentSummaryInformation",
                        nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, stream.put());
  if (FAILED(hr)) throw EOleSysError(hr);

  doc::TPropertySet streamSet(GUID_NULL, m_formatId);
  if (!streamSet.ReadFromStream(stream.get())) throw EOleSysError(STG_E_FILENOTFOUND);
  const doc::TPropertySet* source = nullptr;
  doc::TPropertySet section(GUID_NULL, m_formatId);
  if (streamSet.FormatId() == m_formatId) {
    source = &streamSet;
  } else {
    for (const doc::TPropertySection& other : streamSet.OtherSections()) {
      if (other.formatId != m_formatId) continue;
      section.ParseSection(other.bytes);
      source = &section;
      break;
    }
  }
  if (!source) throw EOleSysError(STG_E_FILENOTFOUND);

  m_properties.reserve(64);
  for (const doc::TPropertyItem& item : source->Items()) {
    if (item.propertyId == kDictionaryId || item.propertyId == kCodePageId ||
        item.propertyId >= kFirstReservedId)
      continue;
    std::string name;
    for (const doc::TPropertyName& named : source->Names())
      if (named.propertyId == item.propertyId) name = utf16ToUtf8(named.name);
    if (name.empty()) name = GetStandardPropertyName(m_formatId, item.propertyId);
    m_properties.push_back({item.propertyId, static_cast<VARTYPE>(item.type), std::move(name)});
    m_values.push_back(PropVariantToVariant(static_cast<VARTYPE>(item.type), item.value));
  }
  m_properties.shrink_to_fit();
}

void TPropertyStore::LoadPackage() {
  // A package keeps only the user-defined set, as its custom-properties part.
  if (m_formatId != FMTID_UserDefinedProperties) throw EOleSysError(STG_E_FILENOTFOUND);
  std::optional<std::vector<storage::PackageProperty>> properties;
  try {
    properties = storage::readPackageCustomProperties(m_fileName);
  } catch (const std::exception& e) {
    throw EOleSysError(e.what(), STG_E_INVALIDHEADER);
  }
  if (!properties) throw EOleSysError(STG_E_FILENOTFOUND);
  using Type = storage::PackagePropertyValue::Type;
  for (const storage::PackageProperty& p : *properties) {
    VARTYPE vt = VT_LPWSTR;
    Variant value;
    switch (p.value.type) {
      case Type::String:
        value = Variant(p.value.text);
        break;
      case Type::Int:
        vt = VT_I4;
        value = Variant(static_cast<int>(p.value.integer));
        break;
      case Type::Double:
        vt = VT_R8;
        value = Variant(p.value.number);
        break;
      case Type::Bool:
        vt = VT_BOOL;
        value = Variant(p.value.flag);
        break;
      case Type::Date: {
        vt = VT_FILETIME;
        const FileTimeTicks utc = linearFileTimeFromDate(p.value.number);
        value = localDate(fileTimeFromTicks(utc.count()));
        break;
      }
    }
    const DWORD id = static_cast<DWORD>(p.pid);
    std::string name = utf16ToUtf8(p.name);
    if (name.empty()) name = GetStandardPropertyName(m_formatId, id);
    m_properties.push_back({id, vt, std::move(name)});
    m_values.push_back(std::move(value));
  }
}

int TPropertyStore::IndexOfName(std::string_view name) const {
  const std::u16string wanted = utf8ToUtf16(name);
  for (std::size_t i = 0; i < m_properties.size(); ++i)
    if (WideCompareText(utf8ToUtf16(m_properties[i].name), wanted) == 0) return static_cast<int>(i);
  return -1;
}

Variant TPropertyStore::ReadProperty(const Variant& key, const Variant& fallback) const {
  if (!m_open) throw EPropertyStoreError("No storage has been established.");
  int index = -1;
  switch (key.type()) {
    case VT_I2:
    case VT_I4:
    case VT_UI1: {
      const DWORD id = static_cast<DWORD>(key.toInt32());
      for (std::size_t i = 0; i < m_properties.size(); ++i)
        if (m_properties[i].id == id) index = static_cast<int>(i);
      break;
    }
    case VT_BSTR: {
      std::u16string name = key.toString();
      if (name.size() > 254) name.resize(254);
      index = IndexOfName(utf16ToUtf8(name));
      break;
    }
    default:
      throw EPropertyStoreError("Invalid property ID.");
  }
  if (index < 0 || m_properties[index].vt == VT_EMPTY) return fallback;
  const Variant& value = m_values[index];
  if (value.isEmpty())
    throw EConvertError("The type %s is not supported.", {GetVarTypeName(m_properties[index].vt)});
  return value;
}

Variant TPropertyStore::GetProperty(std::string_view name) const {
  return ReadProperty(Variant(utf8ToUtf16(name)), Variant());
}

std::string TPropertyStore::GetPropertyText(std::string_view name) const {
  try {
    return VariantToPropertyText(GetProperty(name));
  } catch (const Exception& e) {
    return e.message();
  }
}

// ---------------------------------------------------------------------------

Variant PropVariantToVariant(VARTYPE vt, std::span<const BYTE> v) {
  auto has = [&](std::size_t n) { return v.size() >= n; };
  switch (vt) {
    case VT_NULL:
      return Variant::null();
    case VT_I2:
      return has(2) ? Variant(static_cast<SHORT>(doc::ValueAsI2(v))) : Variant();
    case VT_I4:
      return has(4) ? Variant(static_cast<int>(doc::ValueAsI4(v))) : Variant();
    case VT_UI1:
      return has(1) ? Variant(static_cast<BYTE>(v[0])) : Variant();
    case VT_UI2:
      return has(2) ? Variant(static_cast<int>(static_cast<WORD>(doc::ValueAsI2(v)))) : Variant();
    case VT_UI4:
      return has(4) ? Variant(static_cast<LONGLONG>(static_cast<DWORD>(doc::ValueAsI4(v))))
                    : Variant();
    case VT_R4:
      return has(4) ? Variant(std::bit_cast<float>(doc::ValueAsI4(v))) : Variant();
    case VT_R8:
      return has(8) ? Variant(std::bit_cast<double>(doc::ValueAsI8(v))) : Variant();
    case VT_DATE:
      return has(8) ? Variant::fromDate(std::bit_cast<double>(doc::ValueAsI8(v))) : Variant();
    case VT_CY: {
      if (!has(8)) return {};
      CY value;
      value.int64 = doc::ValueAsI8(v);
      return Variant(value);
    }
    case VT_BSTR:
    case VT_LPSTR:
      // 8-bit texts of the set: UTF-8 when they are, else the ANSI code page.
      return Variant(DecodeFieldText(doc::ValueAsString(v)));
    case VT_LPWSTR:
      return has(4) ? Variant(doc::ValueAsWideString(v)) : Variant();
    case VT_I1:
      return has(1) ? Variant(DecodeFieldText(std::string(1, static_cast<char>(v[0])))) : Variant();
    case VT_BOOL:
      return Variant(doc::ValueIsTrue(v));
    case VT_FILETIME:
      return has(8) ? Variant::fromDate(doc::ValueAsDateTime(v, 1)) : Variant();
    case VT_BLOB: {
      if (!has(4)) return {};
      const std::size_t size =
          std::min<std::size_t>(static_cast<DWORD>(doc::ValueAsI4(v)), v.size() - 4);
      return Variant(
          DecodeFieldText(std::string(reinterpret_cast<const char*>(v.data() + 4), size)));
    }
    case VT_CLSID:
      return has(16) ? Variant(guidToString(doc::ValueAsCLSID(v))) : Variant();
    case VT_VECTOR | VT_VARIANT:
      return vectorToVariant(VT_VARIANT, v);
    case VT_VECTOR | VT_LPSTR:
      return vectorToVariant(VT_LPSTR, v);
    default:
      return {};
  }
}

std::string VariantToPropertyText(const Variant& value) {
  if (value.vt & VT_ARRAY) {
    // The array stays the variant's: read it through a view that never frees it.
    struct View {
      SafeArray array;
      ~View() { array.detach(); }
    } view{SafeArray::attach(value.parray)};
    std::string text;
    if (!view.array) return text;
    for (LONG i = view.array.lowerBound(); i <= view.array.upperBound(); ++i) {
      if (i > view.array.lowerBound()) text += "; ";
      text += VariantToPropertyText(view.array.getVariant({i}));
    }
    return text;
  }
  switch (value.type()) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_BOOL:
      return value.boolVal != VARIANT_FALSE ? "True" : "False";
    default:
      return utf16ToUtf8(value.toString());
  }
}

std::string GetVarTypeName(DWORD vt) {
  if (vt == 0xFFFF) return "VT_ILLEGAL";
  if (vt & VT_BYREF) return "VT_BYREF | " + GetVarTypeName(vt & ~DWORD{VT_BYREF});
  if (vt & VT_VECTOR) return "VT_VECTOR | " + GetVarTypeName(vt & ~DWORD{VT_VECTOR});
  if (vt & VT_ARRAY) return "VT_ARRAY | " + GetVarTypeName(vt & ~DWORD{VT_ARRAY});
  struct Name {
    DWORD vt;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {VT_EMPTY, "VT_EMPTY"},
      {VT_NULL, "VT_NULL"},
      {VT_I2, "VT_I2"},
      {VT_I4, "VT_I4"},
      {VT_R4, "VT_R4"},
      {VT_R8, "VT_R8"},
      {VT_CY, "VT_CY"},
      {VT_DATE, "VT_DATE"},
      {VT_BSTR, "VT_BSTR  "},
      {VT_DISPATCH, "VT_DISPATCH"},
      {VT_ERROR, "VT_ERROR"},
      {VT_BOOL, "VT_BOOL"},
      {VT_VARIANT, "VT_VARIANT"},
      {VT_UNKNOWN, "VT_UNKNOWN"},
      {VT_UI1, "VT_UI1"},
      {VT_UI2, "VT_UI2"},
      {VT_UI4, "VT_UI4"},
      {VT_I8, "VT_I8"},
      {VT_UI8, "VT_UI8"},
      {VT_LPSTR, "VT_LPSTR"},
      {VT_LPWSTR, "VT_LPWSTR"},
      {VT_FILETIME, "VT_FILETIME"},
      {VT_BLOB, "VT_BLOB"},
      {VT_STREAM, "VT_STREAM"},
      {VT_STORAGE, "VT_STORAGE"},
      {VT_STREAMED_OBJECT, "VT_STREAMED_OBJECT"},
      {VT_STORED_OBJECT, "VT_STORED_OBJECT"},
      {VT_BLOB_OBJECT, "VT_BLOB_OBJECT"},
      {VT_CF, "VT_CF"},
      {VT_CLSID, "VT_CLSID"},
  };
  for (const Name& n : kNames)
    if (n.vt == vt) return n.name;
  return hexName(vt);
}

std::string GetStandardPropertyName(const GUID& formatId, DWORD id) {
  static constexpr const char* kSummary[] = {"Title",
                                             "Subject",
                                             "Author",
                                             "Keywords",
                                             "Comments",
                                             "Template",
                                             "Last Saved By",
                                             "Revision Number",
                                             "Total Editing Time",
                                             "Last Printed",
                                             "Create Time/Date",
                                             "Last Saved Time/Date",
                                             "Number of Pages",
                                             "Number of Words",
                                             "Number of Characters",
                                             "Thumbnail",
                                             "Creating Application",
                                             "Security"};
  static constexpr const char* kDocumentSummary[] = {"Category",       "PresentationTarget",
                                                     "Bytes",          "Lines",
                                                     "Paragraphs",     "Slides",
                                                     "Notes",          "HiddenSlides",
                                                     "MMClips",        "ScaleCrop",
                                                     "HeadingPairs",   "TitlesofParts",
                                                     "Manager",        "Company",
                                                     "LinksUpTo Date", "Characters (with spaces)"};
  if (formatId == FMTID_SummaryInformation && id >= 2 && id < 2 + std::size(kSummary))
    return kSummary[id - 2];
  if (formatId == FMTID_DocSummaryInformation && id >= 2 && id < 2 + std::size(kDocumentSummary))
    return kDocumentSummary[id - 2];
  return hexName(id);
}

}  // namespace qdx
