#include "shared/mail_merge_log.h"

#include <cxxabi.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/base/code_page.h"
#include "platform/base/date_text.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

constexpr char16_t kNoFileName[] = u"The ALogFileName passed to OpenLog has not been defined.";
constexpr char16_t kUnableToCreateDir[] = u"Unable to create the directory \"%s\".";
constexpr char16_t kUnableToWrite[] = u"Unable to write to \"%s\".";
constexpr char16_t kHeaderExists[] = u"The log header has already been added to \"%s\".";
constexpr char16_t kNotOpen[] = u"The merge log is not open.";

constexpr char16_t kTitle[] = u"Ombrex CRM Mail Merge Log";
constexpr char16_t kCRLF[] = u"\r\n";
const WideString kSeparator(80, u'=');

// The class name without its namespace ("EMailMergeLogError").
WideString className(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const auto colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return utf8ToUtf16(name);
}

WideString messageOf(const std::exception& e) {
  if (const auto* wide = dynamic_cast<const EWideException*>(&e)) return wide->WideMessage();
  if (const auto* ole = dynamic_cast<const EOleException*>(&e)) return ole->Description();
  if (const auto* platform = dynamic_cast<const Exception*>(&e))
    return ansiToWide(platform->message());
  if (const auto* com = dynamic_cast<const ComError*>(&e)) return com->description();
  return utf8ToUtf16(e.what());
}

WideString decimal(long long value) {
  return utf8ToUtf16(std::to_string(value));
}

}  // namespace

bool TMailMergeLog::OpenLog(const WideString& fileName) {
  if (fileName.empty()) throw EMailMergeLogError(WideString(kNoFileName));
  const WideString folder = WideExtractFileDir(fileName);
  if (!folder.empty()) {
    try {
      createPrivateDirectories(pathFromWide(folder));
    } catch (const std::exception&) {
      throw EMailMergeLogError(kUnableToCreateDir, {folder});
    }
  }
  return TCustomTextLog::OpenLog(fileName);
}

bool TMailMergeLog::WriteEntry(WideStringView text, bool withSeparator) {
  if (!IsOpen()) throw EMailMergeLogError(WideString(kNotOpen));
  WideString entry = WideAdjustLineBreaks(WideTrim(text), tlbsCRLF);
  if (!entry.empty() && entry.back() != u'\n') entry += kCRLF;
  if (withSeparator) entry = kSeparator + kCRLF + entry;
  std::string bytes;
  bytes.reserve(entry.size() * 2);
  for (WCHAR c : entry) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  if (!AppendBytes(bytes.data(), bytes.size()))
    throw EMailMergeLogError(kUnableToWrite, {LogFileName()});
  return true;
}

bool TMailMergeLog::WriteHeader(WideStringView jobID, WideStringView user,
                                WideStringView templateName) {
  if (!IsOpen()) throw EMailMergeLogError(WideString(kNotOpen));
  struct stat info {};
  if (::stat(utf16ToUtf8(LogFileName()).c_str(), &info) == 0 && info.st_size > 0)
    throw EMailMergeLogError(kHeaderExists, {LogFileName()});
  WideString header = kSeparator + kCRLF;
  header += WideString(25, u' ') + kTitle + kCRLF;
  header += kSeparator + kCRLF;
  header += WideFormat(u"JobID: %s", {jobID}) + kCRLF;
  header += WideFormat(u"Date/Time: %s", {dateTimeToStr(nowAsDate())}) + kCRLF;
  header += WideFormat(u"User: %s", {user}) + kCRLF;
  header += WideFormat(u"Template: %s", {templateName}) + kCRLF;
  return WriteEntry(header, false);
}

bool TMailMergeLog::WriteItem(WideStringView format, WideStringView body) {
  return WriteEntry(WideFormat(format, {dateTimeToStr(nowAsDate()), kCRLF, body}), true);
}

bool TMailMergeLog::LogError(WideStringView message, WideStringView procedure) {
  ++m_errorCount;
  return WriteItem(u"[Error - %s]%s%s", u"Message: " + WideString(message) + kCRLF +
                                            u"Procedure: " + WideString(procedure));
}

bool TMailMergeLog::LogException(std::exception_ptr exception) {
  ++m_errorCount;
  if (!exception) return false;
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    WideString body = u"Message: " + messageOf(e) + kCRLF + u"Class: " + className(e);
    if (const auto* ole = dynamic_cast<const EOleException*>(&e)) {
      body += kCRLF + (u"ErrorCode: " + decimal(ole->ErrorCode())) + kCRLF + u"Source: " +
              ole->Source();
    } else if (const auto* com = dynamic_cast<const ComError*>(&e)) {
      body += kCRLF + (u"ErrorCode: " + decimal(com->hr())) + kCRLF + u"Source: " + com->source();
    } else if (const auto* sys = dynamic_cast<const EOleSysError*>(&e)) {
      body += kCRLF + (u"ErrorCode: " + decimal(sys->ErrorCode()));
    }
    return WriteItem(u"[Exception - %s]%s%s", body);
  } catch (...) {
    // Something that is no exception carries nothing to log.
    return false;
  }
}

bool TMailMergeLog::LogMessage(WideStringView text) {
  return WriteItem(u"[Message - %s]%s%s", text);
}

bool TMailMergeLog::LogUpdateBatchError(WideStringView procedure, WideStringView description,
                                        int helpContext, WideStringView helpFile, int nativeError,
                                        int number, WideStringView source,
                                        WideStringView sqlState) {
  ++m_errorCount;
  WideString body = u"Procedure: " + WideString(procedure) + kCRLF;
  body += u"Description: " + WideString(description) + kCRLF;
  body += u"HelpContext: " + decimal(helpContext) + kCRLF;
  body += u"HelpFile: " + WideString(helpFile) + kCRLF;
  body += u"NativeError: " + decimal(nativeError) + kCRLF;
  body += u"Number: " + decimal(number) + kCRLF;
  body += u"Source: " + WideString(source) + kCRLF;
  body += u"SQLState: " + WideString(sqlState);
  return WriteItem(u"[UpdateBatch Error - %s]%s%s", body);
}

}  // namespace qdx
