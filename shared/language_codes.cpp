#include "shared/language_codes.h"

#include <algorithm>
#include <iterator>

#include "platform/base/collation.h"

namespace qdx {
namespace {

struct Row {
  const char16_t* code;
  const char16_t* description;
  std::uint32_t id;
};

// In the order of adding; the identifiers are the published locale identifiers.
constexpr Row kRows[] = {
    {u"af", u"Afrikaans", 1078},
    {u"ar", u"Arabic", 0},
    {u"ar-ae", u"Arabic (U.A.E.)", 14337},
    {u"ar-bh", u"Arabic (Bahrain)", 15361},
    {u"ar-dz", u"Arabic (Algeria)", 5121},
    {u"ar-eg", u"Arabic (Egypt)", 3073},
    {u"ar-iq", u"Arabic (Iraq)", 2049},
    {u"ar-jo", u"Arabic (Jordan)", 11265},
    {u"ar-kw", u"Arabic (Kuwait)", 13313},
    {u"ar-lb", u"Arabic (Lebanon)", 12289},
    {u"ar-ly", u"Arabic (Libya)", 4097},
    {u"ar-ma", u"Arabic (Morocco)", 6145},
    {u"ar-om", u"Arabic (Oman)", 8193},
    {u"ar-qa", u"Arabic (Qatar)", 16385},
    {u"ar-sa", u"Arabic (Saudi Arabia)", 1025},
    {u"ar-sy", u"Arabic (Syria)", 10241},
    {u"ar-tn", u"Arabic (Tunisia)", 7169},
    {u"ar-ye", u"Arabic (Yemen)", 9217},
    {u"be", u"Belarusian", 1059},
    {u"bg", u"Bulgarian", 1026},
    {u"ca", u"Catalan", 1027},
    {u"cs", u"Czech", 1029},
    {u"da", u"Danish", 1030},
    {u"de", u"German", 0},
    {u"de-at", u"German (Austria)", 3079},
    {u"de-ch", u"German (Switzerland)", 2055},
    {u"de-de", u"German (Germany)", 1031},
    {u"de-li", u"German (Liechtenstein)", 5127},
    {u"de-lu", u"German (Luxembourg)", 4103},
    {u"el", u"Greek", 1032},
    {u"en", u"English", 0},
    {u"en-au", u"English (Australia)", 3081},
    {u"en-bz", u"English (Belize)", 10249},
    {u"en-ca", u"English (Canada)", 4105},
    {u"en-cb", u"English (Caribbean)", 9225},
    {u"en-gb", u"English (United Kingdom)", 2057},
    {u"en-ie", u"English (Ireland)", 6153},
    {u"en-jm", u"English (Jamaica)", 8201},
    {u"en-nz", u"English (New Zealand)", 5129},
    {u"en-tt", u"English (Trinidad)", 11273},
    {u"en-us", u"English (United States)", 1033},
    {u"en-za", u"English (South Africa)", 7177},
    {u"es", u"Spanish", 0},
    {u"es-ar", u"Spanish (Argentina)", 11274},
    {u"es-bo", u"Spanish (Bolivia)", 16394},
    {u"es-cl", u"Spanish (Chile)", 13322},
    {u"es-co", u"Spanish (Colombia)", 9226},
    {u"es-cr", u"Spanish (Costa Rica)", 5130},
    {u"es-do", u"Spanish (Dominican Republic)", 7178},
    {u"es-ec", u"Spanish (Ecuador)", 12298},
    {u"es-es", u"Spanish (Spain)", 1034},
    {u"es-gt", u"Spanish (Guatemala)", 4106},
    {u"es-hn", u"Spanish (Honduras)", 18442},
    {u"es-mx", u"Spanish (Mexico)", 2058},
    {u"es-ni", u"Spanish (Nicaragua)", 19466},
    {u"es-pa", u"Spanish (Panama)", 6154},
    {u"es-pe", u"Spanish (Peru)", 10250},
    {u"es-pr", u"Spanish (Puerto Rico)", 20490},
    {u"es-py", u"Spanish (Paraguay)", 15370},
    {u"es-sv", u"Spanish (El Salvador)", 17418},
    {u"es-uy", u"Spanish (Uruguay)", 14346},
    {u"es-ve", u"Spanish (Venezuela)", 8202},
    {u"et", u"Estonian", 1061},
    {u"eu", u"Basque", 1069},
    {u"fa", u"Farsi", 1065},
    {u"fi", u"Finnish", 1035},
    {u"fo", u"Faeroese", 1080},
    {u"fr", u"French", 0},
    {u"fr-be", u"French (Belgium)", 2060},
    {u"fr-ca", u"French (Canada)", 3084},
    {u"fr-ch", u"French (Switzerland)", 4108},
    {u"fr-fr", u"French (France)", 1036},
    {u"fr-lu", u"French (Luxembourg)", 5132},
    {u"gd", u"Gaelic (Scotland)", 1084},
    {u"gd-ie", u"Gaelic (Ireland)", 2108},
    {u"he", u"Hebrew", 1037},
    {u"hi", u"Hindi", 1081},
    {u"hr", u"Croatian", 1050},
    {u"hu", u"Hungarian", 1038},
    {u"id", u"Indonesian", 1057},
    {u"is", u"Icelandic", 1039},
    {u"it", u"Italian (Standard)", 0},
    {u"it-ch", u"Italian (Switzerland)", 2064},
    {u"it-it", u"Italian (Italy)", 1040},
    {u"ja", u"Japanese", 1041},
    {u"ji", u"Yiddish", 1085},
    {u"ko", u"Korean (Johab)", 1042},
    {u"ko", u"Korean", 1042},
    {u"lt", u"Lithuanian", 1063},
    {u"lv", u"Latvian", 1062},
    {u"mk", u"Macedonian (FYROM)", 1071},
    {u"ms-bn", u"Malay (Brunei)", 2110},
    {u"ms-my", u"Malay (Malaysia)", 1086},
    {u"mt", u"Maltese", 1082},
    {u"nl", u"Dutch", 0},
    {u"nl-be", u"Dutch (Belgium)", 2067},
    {u"nl-nl", u"Dutch (The Netherlands)", 1043},
    {u"no-no", u"Norwegian (Bokmål)", 1044},
    {u"no-no", u"Norwegian (Nynorsk)", 2068},
    {u"pl", u"Polish", 1045},
    {u"pt-br", u"Portuguese (Brazil)", 1046},
    {u"pt-pt", u"Portuguese (Portugal)", 2070},
    {u"rm", u"Rhaeto-Romanic", 1047},
    {u"ro", u"Romanian", 1048},
    {u"ro-mo", u"Romanian (Moldavia)", 2072},
    {u"ru", u"Russian", 1049},
    {u"ru-mo", u"Russian (Moldavia)", 2073},
    {u"sb", u"Sorbian", 1070},
    {u"sk", u"Slovak", 1051},
    {u"sl", u"Slovenian", 1060},
    {u"sq", u"Albanian", 1052},
    {u"sr", u"Serbian (Cyrillic)", 3098},
    {u"sr", u"Serbian (Latin)", 2074},
    {u"sv-fi", u"Swedish (Finland)", 2077},
    {u"sv-se", u"Swedish (Sweden)", 1053},
    {u"sx", u"Sutu", 1072},
    {u"sz", u"Sami (Lappish)", 1083},
    {u"th", u"Thai", 1054},
    {u"tn", u"Tswana", 1074},
    {u"tr", u"Turkish", 1055},
    {u"ts", u"Tsonga", 1073},
    {u"uk", u"Ukrainian", 1058},
    {u"ur", u"Urdu", 1056},
    {u"ve", u"Venda", 1075},
    {u"vi", u"Vietnamese", 1066},
    {u"xh", u"Xhosa", 1076},
    {u"zh-cn", u"Chinese (PRC)", 2052},
    {u"zh-hk", u"Chinese (Hong Kong SAR)", 3076},
    {u"zh-sg", u"Chinese (Singapore)", 4100},
    {u"zh-tw", u"Chinese (Taiwan)", 1028},
    {u"zu", u"Zulu", 1077},
};

}  // namespace

TLanguageCodes::TLanguageCodes() {
  Fill();
}

TLanguageCodes TLanguageCodes::CreateEmpty() {
  return TLanguageCodes(EmptyTag{});
}

void TLanguageCodes::Fill() {
  m_items.clear();
  for (const Row& row : kRows) Add(row.code, row.description, row.id);
  Sort(1);
}

TLanguageCode& TLanguageCodes::Add(WideString code, WideString description, std::uint32_t id) {
  m_items.push_back({std::move(code), std::move(description), id});
  return m_items.back();
}

const TLanguageCode* TLanguageCodes::FindSystemDefault() const {
  const LCID system = GetSystemDefaultLCID();
  for (const TLanguageCode& item : m_items)
    if (item.ID == system) return &item;
  return nullptr;
}

void TLanguageCodes::Sort(int key) {
  if (key != 0 && key != 1) return;
  auto text = [key](const TLanguageCode& item) -> const WideString& {
    return key == 0 ? item.Code : item.Description;
  };
  std::stable_sort(m_items.begin(), m_items.end(),
                   [&](const TLanguageCode& a, const TLanguageCode& b) {
                     return compareText(text(a), text(b), true) < 0;
                   });
}

}  // namespace qdx
