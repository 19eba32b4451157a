#include "engine/email/body_conversion.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/email/outlook_mapi.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/mail/body/rtf_text.h"
#include "platform/mail/mapi.h"
#include "shared/mapi_loader.h"

namespace qdx {

namespace {

using namespace qdx::mail;

constexpr LONG kSmartNoAttach = 0x8514;  // in the common property set
constexpr LONG kOutlookFormatHTML = 2;

ComPtr<IMessage> messageOf(const LateBound& item) {
  const Variant object = item.get(u"MAPIOBJECT");
  if (object.vt != VT_UNKNOWN && object.vt != VT_DISPATCH)
    throw ComError(E_NOINTERFACE, u"The item has no MAPI message.");
  ComPtr<IMessage> message;
  throwIfFailedCall(object.punkVal->QueryInterface(IMessage::iid, message.putVoid()));
  return message;
}

void setSmartNoAttach(IMessage* message) {
  GUID set = PSETID_Common;
  MAPINAMEID name{&set, MNID_ID, {}};
  name.Kind.lID = kSmartNoAttach;
  MAPINAMEID* names[] = {&name};
  SPropTagArray* tags = nullptr;
  const HRESULT hr = message->GetIDsFromNames(1, names, MAPI_CREATE, &tags);
  const ULONG tag = tags ? tags->aulPropTag[0] : 0;
  FreeMapiBuffer(tags);
  throwIfFailedCall(hr);
  if (propType(tag) == PT_ERROR) throw ComError(E_FAIL, u"The named property was not mapped.");
  SPropValue value{};
  value.ulPropTag = propTag(PT_BOOLEAN, propId(tag));
  value.Value.b = 1;
  throwIfFailedCall(message->SetProps(1, &value, nullptr));
}

// The picture's file when it lies in the page's folder or below it, links and
// ".." resolved: a page must not mail files from elsewhere on the computer.
std::optional<std::filesystem::path> pictureFile(const std::filesystem::path& folder,
                                                 const std::string& localPath) {
  std::error_code ec;
  const auto base = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  const auto file = std::filesystem::canonical(folder / std::filesystem::path(localPath), ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const auto rel = file.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return file;
}

void attachPicture(IMessage* message, const std::filesystem::path& file, const std::string& cid) {
  ComPtr<IAttach> attach;
  ULONG number = 0;
  throwIfFailedCall(message->CreateAttach(nullptr, 0, &number, attach.put()));
  // The name goes as wide text: a picture named in any script arrives under its name.
  std::u16string wideName = utf8ToUtf16(file.filename().string());
  std::string mime = PictureMimeTag(file.filename().string());
  std::string contentId = cid;
  SPropValue values[5]{};
  values[0].ulPropTag = propTag(PT_LONG, 0x3705);  // PR_ATTACH_METHOD: by value
  values[0].Value.l = 1;
  values[1].ulPropTag = PR_ATTACH_LONG_FILENAME;
  values[1].Value.lpszW = wideName.data();
  values[2].ulPropTag = propTag(PT_STRING8, propId(PR_ATTACH_MIME_TAG));
  values[2].Value.lpszA = mime.data();
  values[3].ulPropTag = propTag(PT_STRING8, propId(PR_ATTACH_CONTENT_ID));
  values[3].Value.lpszA = contentId.data();
  values[4].ulPropTag = PR_ATTACHMENT_HIDDEN;
  values[4].Value.b = 0;
  throwIfFailedCall(attach->SetProps(5, values, nullptr));

  ComPtr<IUnknown> unknown;
  throwIfFailedCall(attach->OpenProperty(PR_ATTACH_DATA_BIN, &IStream::iid, 0,
                                         MAPI_CREATE | MAPI_MODIFY, unknown.put()));
  ComPtr<IStream> stream;
  throwIfFailedCall(unknown->QueryInterface(IStream::iid, stream.putVoid()));
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ULONG written = 0;
  throwIfFailedCall(stream->Write(data.data(), static_cast<ULONG>(data.size()), &written));
  throwIfFailedCall(stream->Commit(0));
  throwIfFailedCall(attach->SaveChanges(KEEP_OPEN_READWRITE));
}

bool isHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool isAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<std::string> URLToLocalPath(std::string_view url) {
  std::string path(url);
  if (const size_t scheme = path.find("://"); scheme != std::string::npos)
    path.erase(0, scheme + 3);
  const size_t first = path.find_first_not_of('/');
  path.erase(0, first == std::string::npos ? path.size() : first);
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && isAlnum(path[i + 1]) && isAlnum(path[i + 2])) {
      if (!isHex(path[i + 1]) || !isHex(path[i + 2])) return std::nullopt;
      out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::string PictureMimeTag(std::string_view fileName) {
  const std::string ext =
      upperAscii(std::filesystem::path(std::string(fileName)).extension().string());
  if (ext.size() < 2) return "image/jpeg";
  switch (ext[1]) {
    case 'G':
      return "image/gif";
    case 'J':
      return "image/jpeg";
    case 'P':
      return "image/png";
    case 'B':
      return "image/bmp";
    default:
      return "application/octet-stream";
  }
}

bool LoadHTMLIntoMailItem(const WideString& htmlFileName, const LateBound& mailItem) {
  MapiInitialization mapi;
  if (!mapi.ok()) return false;
  const std::filesystem::path file = pathFromWide(htmlFileName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  try {
    ComPtr<IMessage> message = messageOf(mailItem);
    if (mailItem.object(u"Attachments").get(u"Count").toInt32() == 0)
      setSmartNoAttach(message.get());
    HtmlDocument page = HtmlDocument::fromFile(file);
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    for (size_t k = 0; k < page.imageCount(); ++k) {
      const std::string name = "img" + std::to_string(k + 1);
      const auto local = URLToLocalPath(page.imageSource(k));
      if (!local) return false;
      const auto picture = pictureFile(folder, *local);
      if (!picture) continue;
      try {
        attachPicture(message.get(), *picture, name);
      } catch (const std::exception&) {
        // The picture keeps its place in the page; Outlook shows it as missing.
      }
      page.setImageSource(k, "cid:" + name);
    }
    const WideString html = utf8ToUtf16(page.outerHtml());
    mailItem.put(u"Body", Variant(html));
    mailItem.put(u"HTMLBody", Variant(html));
    if (GetOutlookMajorVersion() > 9) mailItem.put(u"BodyFormat", Variant(kOutlookFormatHTML));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<HtmlDocument> GetIHTMLDocument(std::string_view html) {
  if (html.empty()) return std::nullopt;
  std::string text(html);
  if (const size_t open = text.find('<'); open != std::string::npos && open > 0)
    text.erase(0, open);
  if (upperAscii(text).find("<HTML") == std::string::npos) text = "<HTML>" + text + "</HTML>";
  return HtmlDocument::fromText(ansiToUtf8(text));
}

WideString HTMLToText(std::string_view html) {
  try {
    const auto doc = GetIHTMLDocument(html);
    return doc ? doc->bodyText() : WideString();
  } catch (const std::exception&) {
    return {};
  }
}

WideString RTFToText(std::string_view rtf) {
  return rtf.empty() ? WideString() : rtfToText(rtf);
}

}  // namespace qdx
