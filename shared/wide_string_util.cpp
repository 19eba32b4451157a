#include "shared/wide_string_util.h"

// Before the C headers: the record set has a member named like the EOF macro.
#include <mntent.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/base/date_time.h"
#include "platform/base/message_catalogue.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "platform/win/process.h"

namespace qdx {
namespace {

constexpr LCID kUserDefault = 0x0400;

namespace fs = std::filesystem;

// Error codes the search answers with, as the platform numbers them.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorNoMoreFiles = 18;

bool isBlankOrControl(char16_t c) {
  return c <= u' ';
}

WideString fromPath(const fs::path& path) {
  return utf8ToUtf16(path.string());
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= bytes.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Upper-cases the character (one code point) at index i of text in place.
void upperCaseAt(WideString& text, std::size_t i) {
  std::size_t next = i;
  char32_t c;
  U16_NEXT(text.data(), next, text.size(), c);
  const WideString mapped = toUpper(WideStringView(text).substr(i, next - i));
  text.replace(i, next - i, mapped);
}

bool isWordChar(char16_t c) {
  return c == u'_' || u_isalnum(static_cast<UChar32>(c));
}

}  // namespace

// --- Conversions -----------------------------------------------------------

bool IsAsciiText(WideStringView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Plain ASCII, which most of a job's ids and values are, converts as it is.
WideString AnsiToWide(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
    return WideString(text.begin(), text.end());
  return ansiToWide(text);
}
std::string WideToAnsi(WideStringView text) {
  if (IsAsciiText(text)) return std::string(text.begin(), text.end());
  return wideToAnsi(text);
}

WideString GetADOFieldValueW(const ado::Field& field) {
  // A text column's value comes straight from the row, without a VARIANT between.
  WideString text;
  if (field.TextValue(text)) return text;
  const Variant value = field.Value();
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return {};
  return value.toString();
}

WideString DecodeFieldText(std::string_view bytes, UINT codePage) {
  return isValidUtf8(bytes) ? utf8ToUtf16(bytes) : codePageToWide(bytes, codePage);
}

// The field's byte string is the value's ANSI form. A value the ANSI code page cannot
// carry is text already, never UTF-8 bytes stored by SetFieldFromWide: it is kept whole.
WideString GetFieldAsWide(const ado::Field& field) {
  WideString text = GetADOFieldValueW(field);
  // Plain ASCII is the same in the ANSI code page and in UTF-8: nothing to decode.
  if (IsAsciiText(text)) return text;
  const std::string bytes = wideToAnsi(text);
  return ansiToWide(bytes) == text ? DecodeFieldText(bytes) : text;
}

// The database's texts are Unicode, held as UTF-8: the text goes in as it is, so that a
// look-up by it matches, its column's width counts its characters and every other
// reader sees what the user typed. Rows that hold UTF-8 bytes as ANSI text (written so
// for an ANSI column) still read back whole through GetFieldAsWide.
void SetFieldFromWide(ado::Field& field, WideStringView value) {
  field.putValue(Variant(WideString(value)));
}

WideString WideAdjustLineBreaks(WideStringView text, int style) {
  const WideStringView lineBreak = style == tlbsLF ? u"\n" : style == tlbsCR ? u"\r" : u"\r\n";
  WideString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += lineBreak;
    } else if (c == u'\n' || c == u'\u2028') {
      out += lineBreak;
    } else {
      out += c;
    }
  }
  return out;
}

WideString DecodeXMLEntities(WideStringView text) {
  static constexpr std::pair<const char16_t*, const char16_t*> kNamed[] = {
      {u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&amp;", u"&"}, {u"&quot;", u"\""}, {u"&apos;", u"'"}};
  WideString out(text);
  for (const auto& [entity, character] : kNamed) {
    out = WideStringReplace(out, entity, character, rfReplaceAll | rfIgnoreCase);
  }
  if (out.find(u"&#") == WideString::npos) return out;
  for (int n = 128; n <= 255; ++n) {
    const WideString reference = u"&#" + utf8ToUtf16(std::to_string(n)) + u";";
    out = WideStringReplace(out, reference, WideString(1, static_cast<char16_t>(n)), rfReplaceAll);
  }
  return out;
}

// --- Case, comparison and search -------------------------------------------

WideString WideUpperCase(WideStringView text) {
  return toUpper(text);
}
WideString WideLowerCase(WideStringView text) {
  return toLower(text);
}

int WideCompareTextEx(WideStringView a, WideStringView b, LCID locale) {
  return CompareStringW(locale, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

int WideCompareStr(WideStringView a, WideStringView b) {
  return CompareStringW(kUserDefault, 0, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

int WideCompareText(WideStringView a, WideStringView b) {
  return WideCompareTextEx(a, b, kUserDefault);
}

std::string WideTextSortKey(WideStringView text) {
  const int length = static_cast<int>(text.size());
  const auto sortKey = [&](std::string& key) {
    return LCMapStringW(kUserDefault, LCMAP_SORTKEY | NORM_IGNORECASE, text.data(), length,
                        reinterpret_cast<LPWSTR>(key.data()), static_cast<int>(key.size()));
  };
  // Made once into room that a key of a name's length takes; only a longer one is
  // asked its size and made again.
  std::string key(text.size() * 4 + 32, '\0');
  int size = sortKey(key);
  if (size <= 0) {
    key.clear();
    size = sortKey(key);
    key.assign(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size <= 0 || sortKey(key) != size)
      return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(WCHAR));
  }
  key.resize(static_cast<std::size_t>(size));
  return key;
}

int AnsiCompareTextW(std::string_view a, std::string_view b) {
  return WideCompareStr(toLower(ansiToWide(a)), toLower(ansiToWide(b)));
}

int WidePos(WideStringView subText, WideStringView text) {
  if (subText.empty() || text.empty()) return 0;
  const std::size_t at = text.find(subText);
  return at == WideStringView::npos ? 0 : static_cast<int>(at) + 1;
}

bool WideContainsText(WideStringView text, WideStringView subText) {
  return toUpper(text).find(toUpper(subText)) != WideString::npos;
}

WideString WideRemoveChars(WideStringView text, WideStringView chars) {
  WideString out;
  out.reserve(text.size());
  for (WCHAR c : text)
    if (chars.find(c) == WideStringView::npos) out += c;
  return out;
}

WideString WideStringReplace(WideStringView text, WideStringView oldPattern,
                             WideStringView newPattern, unsigned flags) {
  if (oldPattern.empty()) return WideString(text);
  // Case mapping keeps positions, so a search in the mapped texts holds in the original.
  const bool ignoreCase = flags & rfIgnoreCase;
  const WideString haystack = ignoreCase ? toUpper(text) : WideString(text);
  const WideString needle = ignoreCase ? toUpper(oldPattern) : WideString(oldPattern);
  WideString out;
  std::size_t from = 0;
  std::size_t searchAt = 0;
  while (true) {
    const std::size_t at = haystack.find(needle, searchAt);
    if (at == WideString::npos) break;
    const std::size_t end = at + needle.size();
    if ((flags & rfWholeWord) &&
        ((at > 0 && isWordChar(text[at - 1])) || (end < text.size() && isWordChar(text[end])))) {
      searchAt = at + 1;
      continue;
    }
    out.append(text.substr(from, at - from));
    out.append(newPattern);
    from = searchAt = end;
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(text.substr(from));
  return out;
}

WCHAR WideLastChar(WideStringView text) {
  return text.empty() ? 0 : text.back();
}

void WideDelete(WideString& text, int index, int count) {
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > text.size()) return;
  text.erase(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count));
}

WideString WideTrimLeft(WideStringView text) {
  std::size_t i = 0;
  while (i < text.size() && isBlankOrControl(text[i])) ++i;
  return WideString(text.substr(i));
}

WideString WideTrimRight(WideStringView text) {
  std::size_t n = text.size();
  while (n > 0 && isBlankOrControl(text[n - 1])) --n;
  return WideString(text.substr(0, n));
}

WideString WideRemoveControlChars(WideStringView text) {
  WideString out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (!isControlCharacter(c)) out += c;
  return out;
}

WideString WideTrim(WideStringView text) {
  return WideTrimLeft(WideTrimRight(text));
}

void SplitToStrings(WideStringView text, TWideStringList& list, WCHAR delimiter, bool trim) {
  list.clear();
  if (delimiter == 0) delimiter = u';';
  WideString lines;
  for (char16_t c : text) {
    if (c == delimiter)
      lines += u"\r\n";
    else
      lines += c;
  }
  lines = WideTrimRight(lines);
  // One item per line, as a string list takes a text: CR, LF or CR LF end a line,
  // and a final line break adds no empty item.
  std::size_t i = 0;
  while (i < lines.size()) {
    std::size_t end = i;
    while (end < lines.size() && lines[end] != u'\r' && lines[end] != u'\n') ++end;
    list.push_back(lines.substr(i, end - i));
    if (end < lines.size() && lines[end] == u'\r') ++end;
    if (end < lines.size() && lines[end] == u'\n') ++end;
    i = end;
  }
  if (trim) {
    for (WideString& item : list) item = WideTrim(item);
  }
}

WideString ReplaceInvalidFileNameChars(WideStringView text, WCHAR replacement) {
  if (replacement == 0) replacement = u'_';
  WideString out(text);
  for (char16_t& c : out) {
    if (WideStringView(u"\\/:*?\"<>|").find(c) != WideStringView::npos) c = replacement;
  }
  return out;
}

// --- Capitalisation of names in merged texts -------------------------------

WideString CapitalizeFirstLetter(WideStringView text, bool keepLeadingBlanks) {
  if (text.empty() || text == u"\u00A0") return WideString(text);
  if (!keepLeadingBlanks || text[0] != u' ') {
    WideString out(text);
    upperCaseAt(out, 0);
    return out;
  }
  const std::size_t blanks = text.find_first_not_of(u' ');
  WideString rest = WideTrimLeft(text);
  if (rest.empty()) return WideString(text);
  upperCaseAt(rest, 0);
  return WideString(blanks, u' ') + rest;
}

// Every word after a blank or a line break begins with a capital; the first
// character that is not a control character counts. Nothing else changes: the
// text's semicolons, no-break spaces, tabs and line breaks stay where they are.
WideString CapitalizeEachWord(WideStringView text) {
  WideString out(text);
  bool wordStart = true;
  std::size_t i = 0;
  while (i < out.size()) {
    const char16_t c = out[i];
    if (c == u' ' || c == u'\r' || c == u'\n') {
      wordStart = true;
    } else if (wordStart && !isBlankOrControl(c)) {
      upperCaseAt(out, i);
      wordStart = false;
    }
    i += U16_IS_LEAD(out[i]) && i + 1 < out.size() && U16_IS_TRAIL(out[i + 1]) ? 2 : 1;
  }
  return out;
}

// --- File names and the file system ----------------------------------------

WideString WideExtractFilePath(WideStringView fileName) {
  const std::size_t slash = fileName.rfind(kPathDelimiter);
  return slash == WideStringView::npos ? WideString() : WideString(fileName.substr(0, slash + 1));
}

WideString WideExtractFileDir(WideStringView fileName) {
  const std::size_t slash = fileName.rfind(kPathDelimiter);
  if (slash == WideStringView::npos) return {};
  // The root keeps its delimiter, as does a folder that ends in two of them.
  if (slash == 0 || fileName[slash - 1] == kPathDelimiter)
    return WideString(fileName.substr(0, slash + 1));
  return WideString(fileName.substr(0, slash));
}

WideString WideExtractFileName(WideStringView fileName) {
  const std::size_t slash = fileName.rfind(kPathDelimiter);
  return WideString(slash == WideStringView::npos ? fileName : fileName.substr(slash + 1));
}

WideString WideExtractFileExt(WideStringView fileName) {
  const std::size_t at = fileName.find_last_of(u"./");
  if (at == WideStringView::npos || fileName[at] != u'.') return {};
  return WideString(fileName.substr(at));
}

WideString WideChangeFileExt(WideStringView fileName, WideStringView extension) {
  const std::size_t at = fileName.find_last_of(u"./");
  const std::size_t cut = at == WideStringView::npos || fileName[at] != u'.' ? fileName.size() : at;
  return WideString(fileName.substr(0, cut)) + WideString(extension);
}

WideString WideExtractRelativePath(WideStringView baseName, WideStringView destName) {
  const auto split = [](WideStringView folder) {
    TWideStringList parts;
    std::size_t i = 0;
    while (i < folder.size()) {
      std::size_t end = folder.find(kPathDelimiter, i);
      if (end == WideStringView::npos) end = folder.size();
      if (end > i) parts.emplace_back(folder.substr(i, end - i));
      i = end + 1;
    }
    return parts;
  };
  const WideString basePath = WideExtractFilePath(baseName);
  const WideString destPath = WideExtractFilePath(destName);
  // A relative and an absolute folder share nothing to start from.
  if (!basePath.empty() && !destPath.empty() &&
      (basePath[0] == kPathDelimiter) != (destPath[0] == kPathDelimiter))
    return WideString(destName);
  const TWideStringList base = split(basePath);
  const TWideStringList dest = split(destPath);
  std::size_t common = 0;
  while (common < base.size() && common < dest.size() && base[common] == dest[common]) ++common;
  WideString out;
  for (std::size_t i = common; i < base.size(); ++i) out += u"../";
  for (std::size_t i = common; i < dest.size(); ++i) out += dest[i] + u"/";
  return out + WideExtractFileName(destName);
}

WideString WideIncludeTrailingPathDelimiter(WideStringView path) {
  WideString out(path);
  if (out.empty() || out.back() != kPathDelimiter) out += kPathDelimiter;
  return out;
}

WideString WideExpandFileName(WideStringView fileName) {
  if (fileName.empty()) return {};
  std::error_code error;
  const fs::path absolute = fs::absolute(pathFromWide(fileName), error);
  if (error) return WideString(fileName);
  return fromPath(absolute.lexically_normal());
}

namespace detail {

WideString universalNameFromMounts(WideStringView path, const char* mountTable) {
  FILE* table = ::setmntent(mountTable, "r");
  if (!table) return WideString(path);
  const std::string target = utf16ToUtf8(path);
  std::string bestSource;
  std::string bestMount;
  std::string bestType;
  mntent entry{};
  char buffer[4096];
  while (::getmntent_r(table, &entry, buffer, sizeof buffer)) {
    const std::string mount = entry.mnt_dir;
    const bool inside = mount == "/"
                            ? !target.empty() && target[0] == '/'
                            : target.compare(0, mount.size(), mount) == 0 &&
                                  (target.size() == mount.size() || target[mount.size()] == '/');
    if (inside && mount.size() >= bestMount.size()) {
      bestSource = entry.mnt_fsname;
      bestMount = mount;
      bestType = entry.mnt_type;
    }
  }
  ::endmntent(table);
  const bool smb = bestType == "cifs" || bestType == "smb3" || bestType == "smbfs";
  const bool nfs = bestType == "nfs" || bestType == "nfs4";
  if (!smb && !nfs) return WideString(path);
  std::string rest = target.substr(bestMount == "/" ? 0 : bestMount.size());
  std::string source = bestSource;
  while (!source.empty() && source.back() == '/' && !rest.empty()) source.pop_back();
  if (!rest.empty() && rest[0] != '/') rest.insert(0, 1, '/');
  return utf8ToUtf16(source + rest);
}

}  // namespace detail

WideString WideGetUniversalName(WideStringView path) {
  return detail::universalNameFromMounts(path, "/proc/self/mounts");
}

WideString WideExpandUNCFileName(WideStringView fileName) {
  return WideGetUniversalName(WideExpandFileName(fileName));
}

WideString WideExtractShortPathName(WideStringView path) {
  std::error_code error;
  return !path.empty() && fs::exists(pathFromWide(path), error) ? WideString(path) : WideString();
}

bool WideFileExists(WideStringView fileName) {
  std::error_code error;
  const fs::file_status status = fs::status(pathFromWide(fileName), error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

bool WideDirectoryExists(WideStringView directory) {
  std::error_code error;
  return !directory.empty() && fs::is_directory(pathFromWide(directory), error);
}

bool WideForceDirectories(WideStringView directory) {
  if (WideTrim(directory).empty()) return false;
  std::error_code error;
  fs::create_directories(pathFromWide(directory), error);
  return !error && WideDirectoryExists(directory);
}

bool WideRemoveDir(WideStringView directory) {
  return ::rmdir(utf16ToUtf8(directory).c_str()) == 0;
}

bool WideDeleteFile(WideStringView fileName) {
  const std::string name = utf16ToUtf8(fileName);
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::unlink(name.c_str()) == 0;
}

namespace {

int packedFileDate(const FILETIME& written) {
  const auto when = std::chrono::floor<std::chrono::seconds>(fromFileTime(written));
  return static_cast<int>(toDosDateTime(toLocalTime(when)).packed());
}

// The search record of a FindFirstFileW/FindNextFileW answer; false when the entry's
// attributes are excluded.
bool takeMatch(const WIN32_FIND_DATAW& data, TSearchRecW& rec) {
  const int attr = static_cast<int>(data.dwFileAttributes) & faAnyFile;
  if (attr & rec.ExcludeAttr) return false;
  rec.Name = data.cFileName;
  rec.Attr = attr;
  rec.Size = static_cast<std::int64_t>(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 |
                                       data.nFileSizeLow);
  rec.Time = packedFileDate(data.ftLastWriteTime);
  return true;
}

}  // namespace

int WideFindFirst(WideStringView path, int attr, TSearchRecW& rec) {
  WIN32_FIND_DATAW data;
  const HANDLE handle = FindFirstFileW(WideString(path).c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_PATH_NOT_FOUND ? kErrorPathNotFound : kErrorFileNotFound;
  rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  rec.FindHandle = std::shared_ptr<void>(handle, [](HANDLE h) { FindClose(h); });
  if (takeMatch(data, rec) || WideFindNext(rec) == 0) return 0;
  rec.FindHandle.reset();
  return kErrorFileNotFound;
}

int WideFindNext(TSearchRecW& rec) {
  if (!rec.FindHandle) return kErrorNoMoreFiles;
  WIN32_FIND_DATAW data;
  while (FindNextFileW(rec.FindHandle.get(), &data))
    if (takeMatch(data, rec)) return 0;
  return kErrorNoMoreFiles;
}

void WideFindClose(TSearchRecW& rec) {
  rec.FindHandle.reset();
}

WideString WideGetTempPath() {
  try {
    return WideIncludeTrailingPathDelimiter(
        fromPath(platformDir(PlatformDir::Temp, CreateFolder::IfMissing)));
  } catch (const fs::filesystem_error&) {
    return {};  // no usable temporary folder: the platform answers with nothing
  }
}

WideString WideGetTempFileName(WideStringView prefix) {
  const WideString folder = WideGetTempPath();
  if (folder.empty()) return {};
  WideString stem = WideTrim(prefix);
  if (stem.empty()) stem = u"QDX";
  stem = stem.substr(0, 3);
  // The prefix names a file in the folder, never a path out of it.
  for (char16_t& c : stem) {
    if (c == u'/' || c == 0) c = u'_';
  }
  WCHAR name[MAX_PATH];
  if (GetTempFileNameW(folder.c_str(), stem.c_str(), 0, name) == 0) return {};
  return name;
}

WideString WideHostExeName() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? WideString() : fromPath(exe);
}

WideString WideSysErrorMessage(DWORD errorCode) {
  return systemMessage(errorCode);
}

}  // namespace qdx
