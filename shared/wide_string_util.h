// Wide-string (UTF-16) operations every library needs: conversions, case,
// comparison, search and replace, trimming, splitting, capitalisation of names,
// file-name parts and file-system calls. The platform's WideFormat (format.h)
// formats wide texts. Paths are POSIX paths with '/' as delimiter. Pure functions
// or plain file-system calls; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/format.h"
#include "platform/base/types.h"

namespace qdx {

namespace ado {
class Field;
}

using TWideStringList = std::vector<WideString>;

// --- Conversions -----------------------------------------------------------

WideString AnsiToWide(std::string_view text);
std::string WideToAnsi(WideStringView text);
// Whether the text is 7-bit ASCII, which reads alike in the ANSI code page and in UTF-8.
bool IsAsciiText(WideStringView text);
// The field's value as text; empty for Null and Empty.
WideString GetADOFieldValueW(const ado::Field& field);
// The field's text: UTF-8 when its bytes are valid UTF-8, else the ANSI code page; a
// value the ANSI code page cannot hold comes back as it is.
WideString GetFieldAsWide(const ado::Field& field);
// Stores the text in the field; the database holds it UTF-8 encoded (read back by
// GetFieldAsWide).
void SetFieldFromWide(ado::Field& field, WideStringView value);
// The byte rule of the two field routines, for texts already in hand: UTF-8 when the
// bytes are valid UTF-8, else the code page (0: the ANSI code page).
WideString DecodeFieldText(std::string_view bytes, UINT codePage = 0);

// Line-break styles of WideAdjustLineBreaks.
enum TTextLineBreakStyle { tlbsLF = 0, tlbsCRLF = 1, tlbsCR = 2 };
// Every CR LF, lone CR, LF and U+2028 becomes the break of the style.
WideString WideAdjustLineBreaks(WideStringView text, int style = tlbsCRLF);
// The five named entities (any case), then "&#128;" to "&#255;"; nothing else.
WideString DecodeXMLEntities(WideStringView text);

// --- Case, comparison and search -------------------------------------------

WideString WideUpperCase(WideStringView text);
WideString WideLowerCase(WideStringView text);
// Locale comparisons (the user's locale): exactly -1, 0 or 1.
int WideCompareStr(WideStringView a, WideStringView b);
int WideCompareText(WideStringView a, WideStringView b);
int WideCompareTextEx(WideStringView a, WideStringView b, LCID locale);
// The key of WideCompareText: texts that it finds equal have equal keys, others
// not. The text's own bytes when no key can be made.
std::string WideTextSortKey(WideStringView text);
// ANSI texts compared as lower-case wide texts with WideCompareStr.
int AnsiCompareTextW(std::string_view a, std::string_view b);
// 1-based position of subText in text; 0 when absent or either is empty.
int WidePos(WideStringView subText, WideStringView text);
bool WideContainsText(WideStringView text, WideStringView subText);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2, rfWholeWord = 4 };
// Replaces the first occurrence, or every one with rfReplaceAll; rfWholeWord skips
// occurrences with a letter, digit or '_' right before or after them.
WideString WideStringReplace(WideStringView text, WideStringView oldPattern,
                             WideStringView newPattern, unsigned flags);
// The text without any of the given characters.
WideString WideRemoveChars(WideStringView text, WideStringView chars);
// The text without its control characters (C0, DEL, C1), for a name that goes where
// none may stand (a file name, a message header); every other character stays.
WideString WideRemoveControlChars(WideStringView text);
// The last character, 0 for an empty text.
WCHAR WideLastChar(WideStringView text);
// Deletes count characters from the 1-based index (nothing outside the text).
void WideDelete(WideString& text, int index, int count);
// Remove characters up to U+0020 at both ends, at the start, at the end.
WideString WideTrim(WideStringView text);
WideString WideTrimLeft(WideStringView text);
WideString WideTrimRight(WideStringView text);
// Splits at the delimiter (';' for 0) into list; see the unit for the rules.
void SplitToStrings(WideStringView text, TWideStringList& list, WCHAR delimiter = 0,
                    bool trim = false);
// Each of \ / : * ? " < > | becomes the replacement ('_' for 0).
WideString ReplaceInvalidFileNameChars(WideStringView text, WCHAR replacement = 0);

// --- Capitalisation of names in merged texts -------------------------------

WideString CapitalizeFirstLetter(WideStringView text, bool keepLeadingBlanks);
WideString CapitalizeEachWord(WideStringView text);

// --- File names and the file system ----------------------------------------

inline constexpr WCHAR kPathDelimiter = u'/';

WideString WideExtractFilePath(WideStringView fileName);  // with the trailing '/'
WideString WideExtractFileDir(WideStringView fileName);   // without it
WideString WideExtractFileName(WideStringView fileName);
WideString WideExtractFileExt(WideStringView fileName);  // with its point
WideString WideChangeFileExt(WideStringView fileName, WideStringView extension);
// destName relative to the folder of baseName ("../sub/file").
WideString WideExtractRelativePath(WideStringView baseName, WideStringView destName);
WideString WideIncludeTrailingPathDelimiter(WideStringView path);
// Absolute and without "." and ".." parts; links are not followed.
WideString WideExpandFileName(WideStringView fileName);
// WideExpandFileName, then the network name when the file is on a network mount.
WideString WideExpandUNCFileName(WideStringView fileName);
// "//server/share/rest" for a file on an SMB mount, "server:/export/rest" on NFS;
// the path unchanged otherwise.
WideString WideGetUniversalName(WideStringView path);
// The path of an existing file or folder (there are no short names); empty otherwise.
WideString WideExtractShortPathName(WideStringView path);
bool WideFileExists(WideStringView fileName);
bool WideDirectoryExists(WideStringView directory);
bool WideForceDirectories(WideStringView directory);
bool WideRemoveDir(WideStringView directory);
bool WideDeleteFile(WideStringView fileName);

// File attributes of the search.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;  // a name that begins with '.'
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faSymLink = 0x40;
inline constexpr int faAnyFile = 0x3F;

struct TSearchRecW {
  int Time = 0;  // modification time in the platform's packed file-date form
  std::int64_t Size = 0;
  int Attr = 0;
  WideString Name;
  int ExcludeAttr = 0;
  std::shared_ptr<void> FindHandle;  // the search's state
};
// path: a folder and a pattern of '*' and '?' ("/dir/*.txt"; "*.*" matches all).
// Hidden files and folders are found only when attr asks for them. 0 on success,
// else the platform's error code (2 nothing found, 3 no such folder, 18 no more).
int WideFindFirst(WideStringView path, int attr, TSearchRecW& rec);
int WideFindNext(TSearchRecW& rec);
void WideFindClose(TSearchRecW& rec);

// The temporary folder with a trailing '/'; empty when there is none.
WideString WideGetTempPath();
// A new empty file (owner-only) in the temporary folder named by up to three
// characters of the trimmed prefix ("QDX" for a blank one), a unique hexadecimal
// number and ".tmp"; its full name, or empty when it cannot be made.
WideString WideGetTempFileName(WideStringView prefix);
WideString WideHostExeName();
// The message text of a platform error code.
WideString WideSysErrorMessage(DWORD errorCode);

namespace detail {
// The network name of path given a mount table file in fstab form (/proc/self/mounts).
WideString universalNameFromMounts(WideStringView path, const char* mountTable);
}  // namespace detail

}  // namespace qdx
