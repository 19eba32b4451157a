// What the mail code needs of the platform's document, rich-edit and MAPI pieces:
// compressed RTF decoded from samples built here by the published format (and
// corrupt samples refused), RTF read as text, and HTML pages with their pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/mail/body/compressed_rtf.h"
#include "platform/mail/body/html_document.h"
#include "platform/mail/body/rtf_text.h"

namespace qdx {
namespace {

// ---- compressed RTF -------------------------------------------------------------

constexpr size_t kPrebufferLength = 207;

// A token of the compressed stream: a literal byte or a dictionary reference.
struct Token {
  bool reference;
  char literal;
  unsigned offset, length;
};
Token lit(char c) {
  return {false, c, 0, 0};
}
Token ref(unsigned offset, unsigned length) {
  return {true, 0, offset, length};
}

// The format's checksum, computed bit by bit (the decoder uses a table).
uint32_t slowCrc(const std::vector<uint8_t>& data) {
  uint32_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Encodes tokens into a compressed stream ending in its end marker.
std::vector<uint8_t> compress(std::vector<Token> tokens, uint32_t rawSize, bool endMarker = true) {
  size_t write = kPrebufferLength;
  for (const Token& t : tokens) write = (write + (t.reference ? t.length : 1)) % 4096;
  if (endMarker) tokens.push_back(ref(static_cast<unsigned>(write), 2));
  std::vector<uint8_t> body;
  for (size_t i = 0; i < tokens.size(); i += 8) {
    uint8_t control = 0;
    std::vector<uint8_t> run;
    for (size_t k = 0; k < 8 && i + k < tokens.size(); ++k) {
      const Token& t = tokens[i + k];
      if (t.reference) {
        control |= static_cast<uint8_t>(1 << k);
        const unsigned word = t.offset << 4 | (t.length - 2);
        run.push_back(static_cast<uint8_t>(word >> 8));
        run.push_back(static_cast<uint8_t>(word & 0xFF));
      } else {
        run.push_back(static_cast<uint8_t>(t.literal));
      }
    }
    body.push_back(control);
    body.insert(body.end(), run.begin(), run.end());
  }
  std::vector<uint8_t> out;
  putU32(out, static_cast<uint32_t>(body.size() + 12));
  putU32(out, rawSize);
  putU32(out, 0x75465A4C);
  putU32(out, slowCrc(body));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<Token> literals(std::string_view text) {
  std::vector<Token> t;
  for (char c : text) t.push_back(lit(c));
  return t;
}

// "{\rtf1\ansi" from the primed dictionary, literals, and "aaaaa" as one literal
// and a reference overlapping what it writes.
std::vector<Token> sampleTokens() {
  std::vector<Token> t{ref(0, 11)};  // "{\rtf1\ansi" opens the dictionary's text
  for (const Token& l : literals(" Hello a")) t.push_back(l);
  const unsigned lastA = static_cast<unsigned>(kPrebufferLength + 11 + 7);
  t.push_back(ref(lastA, 4));
  t.push_back(lit('}'));
  return t;
}
const std::string kSampleText = "{\\rtf1\\ansi Hello aaaaa}";

TEST(CompressedRtf, SamplesBuiltByTheFormatDecompress) {
  const auto data = compress(sampleTokens(), static_cast<uint32_t>(kSampleText.size()));
  EXPECT_EQ(decompressRtf(data), kSampleText);
  EXPECT_EQ(compressedRtfCrc(std::vector<uint8_t>(data.begin() + 16, data.end())),
            slowCrc(std::vector<uint8_t>(data.begin() + 16, data.end())));

  // More than one control run, and the dictionary's write position wrapping.
  std::string longText;
  std::vector<Token> tokens;
  for (int i = 0; i < 5000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    longText += c;
    tokens.push_back(lit(c));
  }
  EXPECT_EQ(decompressRtf(compress(tokens, 5000)), longText);

  // The stored form: the text as it is.
  std::vector<uint8_t> stored;
  putU32(stored, 12 + 5);
  putU32(stored, 5);
  putU32(stored, 0x414C454D);
  putU32(stored, 0);
  for (char c : std::string("{rtf}")) stored.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(decompressRtf(stored), "{rtf}");
}

TEST(CompressedRtf, CorruptInputIsRefusedCleanly) {
  const uint32_t size = static_cast<uint32_t>(kSampleText.size());
  const auto good = compress(sampleTokens(), size);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases{
      {"empty", {}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"no end marker", compress(sampleTokens(), size, false)},
      {"announced too short", compress(sampleTokens(), size - 1)},
      {"announced too long", compress(sampleTokens(), size + 1)},
      {"cut inside a reference", {}},
      {"size field", good},
      {"checksum", good},
      {"type", good},
  };
  cases[5].data = compress({lit('x'), ref(0, 3)}, 4, false);
  cases[5].data.pop_back();
  cases[5].data[0] = static_cast<uint8_t>(cases[5].data.size() - 4);
  cases[6].data[0] ^= 1;
  cases[7].data[12] ^= 1;
  cases[8].data[8] = 'X';
  for (const Case& c : cases) EXPECT_THROW(decompressRtf(c.data), CompressedRtfError) << c.what;

  // Every single-byte change either decodes or is refused, never anything else.
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      auto damaged = good;
      damaged[i] ^= flip;
      try {
        decompressRtf(damaged);
      } catch (const CompressedRtfError&) {
      }
    }
  }
}

// ---- RTF as text ----------------------------------------------------------------

TEST(RtfText, BodyTextOfTypicalDocuments) {
  const struct {
    const char* rtf;
    std::u16string text;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0"
       "\\blue0;}\\f0\\fs20 Hello\\par World\\tab!}",
       u"Hello\r\nWorld\t!"},
      {"{\\rtf1\\ansi\\ansicpg1252 Gr\\'fc\\'dfe}", u"Gr\u00fc\u00dfe"},
      {"{\\rtf1\\ansi\\ansicpg1251 \\'e4\\'e0}", u"\u0434\u0430"},
      {"{\\rtf1\\uc1 \\u1076?\\u-3913?x}", u"\u0434\uF0B7x"},
      {"{\\rtf1\\uc2 \\u26085\\'93\\'fa!}", u"\u65E5!"},
      {"{\\rtf1{\\*\\htmltag84 <p>}Text{\\*\\htmltag92 </p>}\\line next}", u"Text\r\nnext"},
      {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", u"link"},
      {"{\\rtf1 \\{braces\\} and \\\\ back}", u"{braces} and \\ back"},
      {"{\\rtf1 a\\bin3 \x01\x02\x03 b}", u"a b"},
      {"{\\rtf1{\\pict\\pngblip 89504e47}after}", u"after"},
      {"{\\rtf1 unclosed {group", u"unclosed group"},
      {"{\\rtf1 closed early}} trailing", u"closed early"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(rtfToText(c.rtf), c.text) << c.rtf;
}

// ---- HTML pages -----------------------------------------------------------------

TEST(HtmlDocument, PicturesInOrderAreReadAndRewritten) {
  HtmlDocument doc = HtmlDocument::fromText(
      "<html><body><p>Dear Anna</p><IMG SRC=\"a.png\"><div><img src='b%20c.gif'></div>"
      "<img alt=x></body></html>");
  ASSERT_EQ(doc.imageCount(), 3u);
  EXPECT_EQ(doc.imageSource(0), "a.png");
  EXPECT_EQ(doc.imageSource(1), "b%20c.gif");
  EXPECT_EQ(doc.imageSource(2), "");
  doc.setImageSource(1, "cid:img2");
  const std::string html = doc.outerHtml();
  EXPECT_EQ(html.rfind("<html>", 0), 0u) << html;
  EXPECT_NE(html.find("src=\"cid:img2\""), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"a.png\""), std::string::npos) << html;
  EXPECT_EQ(doc.bodyText(), u"Dear Anna");
  EXPECT_THROW(HtmlDocument::fromFile("/nonexistent/page.html"), HtmlDocumentError);
}

}  // namespace
}  // namespace qdx
