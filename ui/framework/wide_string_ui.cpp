#include "ui/framework/wide_string_ui.h"

#include <unicode/uchar.h>

#include <cstdlib>

#include "platform/base/unicode.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/text.h"

namespace qdx {

std::string TranslateFmt(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(Translate(format), args);
}

// Formats in UTF-16 from the dictionary's wide text on, so that neither a translation
// nor an argument (a name, a path) passes through the ANSI code page.
WideString TranslateFmtToWide(std::string_view format, std::initializer_list<FormatArg> args) {
  return WideFormat(TranslateToWide(format), args);
}

std::string WideToUTF8(WideStringView text) {
  return utf16ToUtf8(text);
}

WideString WideStuffString(WideStringView text, int start, int count, WideStringView insert) {
  const auto size = static_cast<long>(text.size());
  const long head = std::clamp<long>(start - 1L, 0, size);
  const long tail = std::clamp<long>(start - 1L + std::max(count, 0), head, size);
  WideString out(text.substr(0, static_cast<std::size_t>(head)));
  out += insert;
  out += text.substr(static_cast<std::size_t>(tail));
  return out;
}

WideString FormatFileSize(std::int64_t size) {
  if (size < 1) return TranslateToWide("Unknown");
  if (size == 1) return TranslateToWide("1 Byte");
  if (size < 1024) return TranslateFmtToWide("%d Bytes", {static_cast<long long>(size)});
  if (size < 1048576) return TranslateFmtToWide("%d KB", {static_cast<long long>(size / 1024)});
  return WideFormat(u"%.2f", {static_cast<double>(size) / 1048576.0}) + TranslateToWide(" MB");
}

std::int64_t WideFileSize(WideStringView path) {
  TSearchRecW rec;
  // Folders have no size of their own to report.
  if (WideFindFirst(path, faAnyFile & ~faDirectory, rec) != 0) return -1;
  const std::int64_t size = rec.Size;
  WideFindClose(rec);
  return size;
}

bool IsValidWideFileName(WideStringView name) {
  return name.find_first_of(u"\\/:*?\"<>|") == WideStringView::npos;
}

WideString WideApplicationExeName() {
  return WideHostExeName();
}

WideString WideGetEnvironmentVariable(WideStringView name) {
  const char* value = std::getenv(utf16ToUtf8(name).c_str());
  return value ? utf8ToUtf16(value) : WideString();
}

bool WideSelectDirectory(HWND owner, WideStringView caption, WideStringView title,
                         WideString& directory) {
  return BrowseForFolder(caption, u"", directory, owner, title);
}

bool BrowseForFolder(WideStringView caption, WideStringView /*root*/, WideString& directory,
                     HWND owner, WideStringView title) {
  Prompt prompt;
  prompt.kind = PromptKind::SelectFolder;
  prompt.owner = IsWindow(owner) ? owner : nullptr;
  prompt.caption = WideString(caption);
  prompt.text = WideString(title);
  // A folder that does not exist is not preselected.
  if (WideDirectoryExists(directory)) prompt.initialFolder = directory;
  const PromptAnswer answer = showPrompt(prompt);
  if (answer.result != IDOK || answer.fileName.empty()) return false;
  directory = answer.fileName;
  return true;
}

WCHAR WideCharUpperLatin1(WCHAR c) {
  if (c < 256 && u_islower(c)) {
    const UChar32 upper = u_toupper(c);
    return upper < 256 ? static_cast<WCHAR>(upper) : c;
  }
  return c;
}

WCHAR WideCharLowerLatin1(WCHAR c) {
  if (c < 256 && u_isupper(c)) {
    const UChar32 lower = u_tolower(c);
    return lower < 256 ? static_cast<WCHAR>(lower) : c;
  }
  return c;
}

WideString MakeInitialCapital(WideStringView text) {
  WideString out(text);
  if (out.size() < 2) return out;
  out[0] = WideCharUpperLatin1(out[0]);
  for (std::size_t i = 1; i < out.size(); ++i) out[i] = WideCharLowerLatin1(out[i]);
  return out;
}

}  // namespace qdx
