#include "platform/base/message_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qdx {
namespace {

// One row of a table; each table is sorted by code (checked below), so that it can
// grow to the platform's full list of texts and still be searched quickly.
struct Row {
  std::uint32_t code;
  const char16_t* text;
};

constexpr std::uint32_t hex(HRESULT hr) {
  return static_cast<std::uint32_t>(hr);
}

// Win32 system errors.
constexpr Row kSystem[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY,
     u"Not enough memory resources are available to process this command."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_SHARING_VIOLATION,
     u"The process cannot access the file because it is being used by another process."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {145, u"The directory is not empty."},
    {ERROR_BAD_PATHNAME, u"The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_KEY_DELETED,
     u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired."},
    {ERROR_UNSUPPORTED_TYPE, u"Data of this type is not supported."},
};

// The registry's own wording, where it differs from the system text of the code.
constexpr Row kRegistry[] = {
    {ERROR_FILE_NOT_FOUND, u"The system was unable to find the specified registry key or value."},
    {ERROR_REGISTRY_CORRUPT,
     u"The structure of one of the files containing registry data is corrupt."},
    {ERROR_REGISTRY_IO_FAILED, u"An I/O operation initiated by the registry failed."},
};

// HRESULTs, by their unsigned value.
constexpr Row kHresult[] = {
    {hex(S_OK), u"The operation completed successfully."},
    {hex(E_NOTIMPL), u"Not implemented"},
    {hex(E_NOINTERFACE), u"No such interface supported"},
    {hex(E_POINTER), u"Invalid pointer"},
    {hex(E_ABORT), u"Operation aborted"},
    {hex(E_FAIL), u"Unspecified error"},
    {hex(E_UNEXPECTED), u"Catastrophic failure"},
    {hex(DISP_E_UNKNOWNINTERFACE), u"Unknown interface."},
    {hex(DISP_E_MEMBERNOTFOUND), u"Member not found."},
    {hex(DISP_E_PARAMNOTFOUND), u"Parameter not found."},
    {hex(DISP_E_TYPEMISMATCH), u"Type mismatch."},
    {hex(DISP_E_UNKNOWNNAME), u"Unknown name."},
    {hex(DISP_E_NONAMEDARGS), u"No named arguments."},
    {hex(DISP_E_BADVARTYPE), u"Bad variable type."},
    {hex(DISP_E_EXCEPTION), u"Exception occurred."},
    {hex(DISP_E_OVERFLOW), u"Out of present range."},
    {hex(DISP_E_BADINDEX), u"Invalid index."},
    {hex(DISP_E_ARRAYISLOCKED), u"Memory is locked."},
    {hex(DISP_E_BADPARAMCOUNT), u"Invalid number of parameters."},
    {hex(DISP_E_PARAMNOTOPTIONAL), u"Parameter not optional."},
    {hex(DISP_E_DIVBYZERO), u"Division by zero."},
    {hex(TYPE_E_LIBNOTREGISTERED), u"Library not registered."},
    {hex(TYPE_E_ELEMENTNOTFOUND), u"Element not found."},
    {hex(TYPE_E_CANTLOADLIBRARY), u"Error loading type library/DLL."},
    {hex(STG_E_INVALIDFUNCTION), u"Unable to perform requested operation."},
    {hex(STG_E_FILENOTFOUND), u"The file could not be found."},
    {hex(STG_E_PATHNOTFOUND), u"The path could not be found."},
    {hex(STG_E_TOOMANYOPENFILES), u"There are insufficient resources to open another file."},
    {hex(STG_E_ACCESSDENIED), u"Access denied."},
    {hex(STG_E_INVALIDHANDLE), u"Attempted an operation on an invalid object."},
    {hex(STG_E_INSUFFICIENTMEMORY),
     u"There is insufficient memory available to complete the operation."},
    {hex(STG_E_INVALIDPOINTER), u"Invalid pointer error."},
    {hex(STG_E_NOMOREFILES), u"There are no more entries to return."},
    {hex(STG_E_WRITEFAULT), u"A disk error occurred during a write operation."},
    {hex(STG_E_READFAULT), u"A disk error occurred during a read operation."},
    {hex(STG_E_SHAREVIOLATION), u"A share violation has occurred: the file is in use."},
    {hex(STG_E_LOCKVIOLATION), u"A lock violation has occurred."},
    {hex(STG_E_FILEALREADYEXISTS), u"The file already exists or is not a compound file."},
    {hex(STG_E_INVALIDPARAMETER), u"Invalid parameter error."},
    {hex(STG_E_MEDIUMFULL), u"There is insufficient disk space to complete the operation."},
    {hex(STG_E_INVALIDHEADER), u"The compound file has an invalid header."},
    {hex(STG_E_INVALIDNAME), u"The name is not valid."},
    {hex(STG_E_UNKNOWN), u"An unexpected error occurred."},
    {hex(STG_E_INVALIDFLAG), u"Invalid flag error."},
    {hex(STG_E_REVERTED), u"The object has been invalidated by a revert operation."},
    {hex(STG_E_OLDFORMAT),
     u"The compound file was produced by an incompatible version of storage."},
    {hex(STG_E_DOCFILECORRUPT), u"The compound file is corrupt."},
    {hex(STG_E_DOCFILETOOLARGE), u"The compound file is too large for the current implementation."},
    {hex(CLASS_E_NOAGGREGATION), u"Class does not support aggregation (or class object is remote)"},
    {hex(CLASS_E_CLASSNOTAVAILABLE), u"ClassFactory cannot supply requested class"},
    {hex(REGDB_E_CLASSNOTREG), u"Class not registered"},
    {hex(MK_E_UNAVAILABLE), u"Operation unavailable"},
    {hex(CO_E_NOTINITIALIZED), u"CoInitialize has not been called."},
    {hex(CO_E_CLASSSTRING), u"Invalid class string"},
    {hex(E_ACCESSDENIED), u"Access is denied."},
    {hex(E_OUTOFMEMORY), u"Not enough memory resources are available to complete this operation."},
    {hex(E_INVALIDARG), u"The parameter is incorrect."},
};

template <std::size_t N>
constexpr bool sorted(const Row (&rows)[N]) {
  return std::is_sorted(rows, rows + N, [](const Row& a, const Row& b) { return a.code < b.code; });
}
static_assert(sorted(kSystem) && sorted(kRegistry) && sorted(kHresult),
              "tables are searched by code");

template <std::size_t N>
std::optional<std::u16string> find(const Row (&rows)[N], std::uint32_t code) {
  const Row* row = std::lower_bound(rows, rows + N, code,
                                    [](const Row& r, std::uint32_t c) { return r.code < c; });
  if (row == rows + N || row->code != code) return std::nullopt;
  return std::u16string(row->text);
}

std::u16string decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string systemMessage(DWORD code) {
  if (auto text = find(kSystem, code)) return *text;
  return u"Unknown error (" + decimal(code) + u").";
}

std::u16string hresultMessage(HRESULT hr) {
  if (auto text = find(kHresult, hex(hr))) return *text;
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"Error 0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(hex(hr) >> shift) & 0xF];
  return text;
}

std::u16string registryMessage(LONG status) {
  const auto code = static_cast<std::uint32_t>(status);
  if (auto text = find(kRegistry, code)) return *text;
  if (status >= 0)
    if (auto text = find(kSystem, code)) return *text;
  return u"Registry error " + decimal(status) + u".";
}

std::u16string storageMessage(HRESULT hr) {
  std::u16string text = hresultMessage(hr);
  if (text.empty() || text.back() != u'.') text += u'.';
  return text;
}

}  // namespace qdx
