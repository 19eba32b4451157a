#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/fax/fax_folders.h"
#include "platform/fax/server/fax_standin.h"

namespace qdx::fax::standin {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kDeviceList[] = u"Fax Spool|";

// WinFax's answers: 0 success, 1 failure; the codes of GetLastError.
constexpr LONG kOk = 0;
constexpr LONG kFailed = 1;
constexpr LONG kErrNoAttachment = 1;
constexpr LONG kErrNoAddress = 2;
constexpr LONG kErrAttachmentNotFound = 5;
constexpr LONG kErrCoverPageNotFound = 6;
constexpr LONG kErrNoRecipient = 8;

// Windows errors the fax service reports that the platform does not name.
constexpr unsigned long kErrorBadNetPath = 53;
constexpr unsigned long kErrorCantAccessFile = 1920;

const std::u16string& nameOf(const tlb::MemberDef& member) {
  return member.name;
}

fs::path pathOf(std::u16string_view text) {
  return fs::path(utf16ToUtf8(text));
}

// A new, empty job folder in the spool.
fs::path newJobFolder() {
  const fs::path spool = faxSpoolDir(CreateFolder::IfMissing);
  const std::string stamp =
      QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss-zzz"_qs).toStdString();
  for (int n = 0;; ++n) {
    const fs::path folder = spool / (stamp + "-" + std::to_string(n));
    std::error_code ec;
    if (fs::create_directory(folder, ec)) {
      fs::permissions(folder, fs::perms::owner_all, ec);
      return folder;
    }
    if (ec) throw fs::filesystem_error("cannot create the fax job folder", folder, ec);
  }
}

// Copies the document and the cover page (when it is a file) into a new job folder
// and writes the metadata beside them.
fs::path spoolJob(const fs::path& document, const fs::path& coverPage, QJsonObject metadata) {
  const fs::path folder = newJobFolder();
  fs::copy_file(document, folder / document.filename());
  metadata[u"document"_qs] = QString::fromStdString(document.filename().string());
  if (!coverPage.empty()) {
    fs::copy_file(coverPage, folder / ("cover-" + coverPage.filename().string()));
    metadata[u"coverPage"_qs] = QString::fromStdString("cover-" + coverPage.filename().string());
  } else {
    metadata[u"coverPage"_qs] = QString();
  }
  writeFileAtomically(folder / "metadata.json",
                      QJsonDocument(metadata).toJson(QJsonDocument::Indented).toStdString(),
                      FileAccess::OwnerOnly);
  return folder;
}

// The WinFax cover-page database: its files in name order.
std::vector<fs::path> winFaxCoverPages() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(winFaxCoverPageDir(), ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

QJsonValue jsonOf(const Variant& value) {
  switch (value.type()) {
    case VT_I2:
    case VT_I4:
    case VT_UI1:
      return static_cast<qint64>(value.toInt32());
    case VT_BOOL:
      return value.toBool();
    default:
      return QString::fromStdU16String(value.toString());
  }
}

}  // namespace

std::u16string argText(const std::vector<Variant>& args, std::size_t index) {
  if (index >= args.size() || args[index].isMissing() || args[index].isEmpty()) return {};
  return args[index].toString();
}

LONG argLong(const std::vector<Variant>& args, std::size_t index, LONG fallback) {
  if (index >= args.size() || args[index].isMissing() || args[index].isEmpty()) return fallback;
  return args[index].toInt32();
}

// ---- WinFax send object -----------------------------------------------------------

// A test names one call that fails with QDX_FAX_STANDIN_FAIL="Name" or, for "Send",
// "Send:code" with the code GetLastError then answers.
LONG SdkSend::fails(const std::u16string& name) {
  const char* setting = std::getenv("QDX_FAX_STANDIN_FAIL");
  if (!setting) return 0;
  const std::string text(setting);
  const std::string call = text.substr(0, text.find(':'));
  if (utf8ToUtf16(call) != name) return 0;
  return text.find(':') == std::string::npos ? -1 : std::atoi(text.c_str() + text.find(':') + 1);
}

Variant SdkSend::call(const tlb::MemberDef& member, const std::vector<Variant>& args) {
  const std::u16string& name = nameOf(member);
  if (name == u"Application")
    return Variant(static_cast<IDispatch*>(makeObject<WinFaxApplication>().get()));
  if (name == u"GetDeviceList") return Variant(kDeviceList);
  if (name == u"GetLastError") return Variant(static_cast<int>(m_lastError));
  m_calls.emplace_back(name, argText(args, 0));
  if (const LONG failure = fails(name)) {
    if (failure > 0) m_lastError = failure;
    return Variant(static_cast<int>(kFailed));
  }
  if (name == u"AddAttachmentFile")
    m_attachment = argText(args, 0);
  else if (name == u"SetCoverText")
    m_coverText = argText(args, 0);
  else if (name == u"SetQuickCover")
    m_coverPage = argLong(args, 0) ? 0 : m_coverPage;
  else if (name == u"SetCoverPage")
    m_coverPage = argLong(args, 0, -1);
  else if (name == u"SetUseCover")
    m_useCover = argLong(args, 0) != 0;
  else if (name == u"SetAreaCode")
    m_areaCode = argText(args, 0);
  else if (name == u"SetNumber")
    m_number = argText(args, 0);
  else if (name == u"AddRecipient")
    m_recipientAdded = true;
  else if (name == u"Send")
    return Variant(static_cast<int>(send()));
  return Variant(static_cast<int>(kOk));
}

LONG SdkSend::send() {
  auto fail = [&](LONG code) {
    m_lastError = code;
    return kFailed;
  };
  if (!m_recipientAdded) return fail(kErrNoRecipient);
  if (m_number.empty()) return fail(kErrNoAddress);
  if (m_attachment.empty()) return fail(kErrNoAttachment);
  const fs::path document = pathOf(m_attachment);
  if (!fs::is_regular_file(document)) return fail(kErrAttachmentNotFound);
  fs::path coverPage;
  if (m_useCover && m_coverPage > 0) {
    const std::vector<fs::path> pages = winFaxCoverPages();
    if (static_cast<std::size_t>(m_coverPage) > pages.size()) return fail(kErrCoverPageNotFound);
    coverPage = pages[static_cast<std::size_t>(m_coverPage) - 1];
  }
  QJsonObject metadata;
  metadata[u"provider"_qs] = u"WinFax"_qs;
  QJsonArray calls;
  QJsonObject properties;
  for (const auto& [call, value] : m_calls) {
    calls.append(QString::fromStdU16String(call + u"(" + value + u")"));
    properties[QString::fromStdU16String(call)] = QString::fromStdU16String(value);
  }
  metadata[u"calls"_qs] = calls;
  metadata[u"properties"_qs] = properties;
  spoolJob(document, coverPage, metadata);
  m_lastError = 0;
  return kOk;
}

Variant WinFaxApplication::call(const tlb::MemberDef& member, const std::vector<Variant>&) {
  if (nameOf(member) == u"GetDeviceList") return Variant(kDeviceList);
  return Variant(static_cast<int>(kOk));
}

// ---- WinFax cover-page database ------------------------------------------------------

Variant CoverPageDatabase::call(const tlb::MemberDef& member, const std::vector<Variant>& args) {
  const std::u16string& name = nameOf(member);
  if (name == u"Application")
    return Variant(static_cast<IDispatch*>(makeObject<WinFaxApplication>().get()));
  const std::vector<fs::path> pages = winFaxCoverPages();
  if (name == u"Count") return Variant(static_cast<int>(pages.size()));
  const LONG n = argLong(args, 0);
  if (n < 1 || static_cast<std::size_t>(n) > pages.size())
    throw ComError(DISP_E_BADINDEX, u"There is no cover page at that position.");
  return Variant(static_cast<IDispatch*>(
      makeObject<CoverPageItem>(pages[static_cast<std::size_t>(n) - 1]).get()));
}

Variant CoverPageItem::call(const tlb::MemberDef& member, const std::vector<Variant>&) {
  if (nameOf(member) == u"GetFileName") return Variant(utf8ToUtf16(m_file.string()));
  return Variant(utf8ToUtf16(m_file.stem().string()));
}

// ---- fax service -------------------------------------------------------------------

Variant FaxServer::call(const tlb::MemberDef& member, const std::vector<Variant>& args) {
  const std::u16string& name = nameOf(member);
  if (name == u"Connect") {
    // Only the local spool is served; another server name is unknown here.
    if (!argText(args, 0).empty())
      throw ComError(HRESULT_FROM_WIN32(kErrorBadNetPath), u"The fax server was not found.");
    m_connected = true;
  } else if (name == u"Disconnect") {
    m_connected = false;
  } else if (name == u"CreateDocument") {
    return Variant(static_cast<IDispatch*>(
        makeObject<FaxServiceDoc>(ComPtr<FaxServer>(this), argText(args, 0)).get()));
  }
  return Variant();
}

Variant FaxServiceDoc::call(const tlb::MemberDef& member, const std::vector<Variant>& args) {
  const std::u16string& name = nameOf(member);
  if (name == u"Send") return Variant(static_cast<int>(send()));
  if (name == u"FileName" && member.kind == tlb::InvokeKind::PropGet) return Variant(m_fileName);
  if (member.kind == tlb::InvokeKind::PropPut) {
    if (name == u"FileName")
      m_fileName = argText(args, 0);
    else
      m_properties[name] = args.empty() ? Variant() : args[0];
    return Variant();
  }
  const auto found = m_properties.find(name);
  return found == m_properties.end() ? Variant(u"") : found->second;
}

LONG FaxServiceDoc::send() {
  if (!m_server->connected())
    throw ComError(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), u"The handle is invalid.");
  const fs::path document = pathOf(m_fileName);
  if (!fs::is_regular_file(document))
    throw ComError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                   u"The system cannot find the file specified.");
  if (::access(document.c_str(), R_OK) != 0)
    throw ComError(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), u"Access is denied.");
  auto text = [&](const char16_t* property) {
    const auto found = m_properties.find(property);
    return found == m_properties.end() ? std::u16string() : found->second.toString();
  };
  if (text(u"FaxNumber").empty()) throw ComError(E_INVALIDARG, u"The parameter is incorrect.");
  fs::path coverPage;
  if (text(u"SendCoverpage") == u"1") {
    coverPage = pathOf(text(u"CoverpageName"));
    if (!fs::is_regular_file(coverPage))
      throw ComError(HRESULT_FROM_WIN32(kErrorCantAccessFile),
                     u"The file cannot be accessed by the system.");
  }
  QJsonObject properties;
  for (const auto& [name, value] : m_properties)
    properties[QString::fromStdU16String(name)] = jsonOf(value);
  QJsonObject metadata;
  metadata[u"provider"_qs] = u"Fax service"_qs;
  metadata[u"properties"_qs] = properties;
  spoolJob(document, coverPage, metadata);
  static LONG jobs = 0;
  return ++jobs;
}

}  // namespace qdx::fax::standin
