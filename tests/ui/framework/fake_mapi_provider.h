// A MAPI provider for tests of the address book: one session, one default store
// (unless told otherwise) and an address book whose Address records what it was
// given and answers with scripted entries. Its buffers are counted, so a test sees
// whether everything handed out came back. Test thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mail/mapi.h"

namespace qdx::test {

// A property of a scripted entry: text (Unicode, or 8-bit when ansi), a number,
// bytes or 8-bit texts (multi-valued).
struct FakeProp {
  ULONG tag = 0;
  std::u16string text;
  std::string ansi;
  LONG number = 0;
  std::vector<BYTE> bytes;
  std::vector<std::string> texts;
};
using FakeEntry = std::vector<FakeProp>;

struct FakeMapi {
  // Script.
  HRESULT logonResult = S_OK;
  bool defaultStore = true;
  HRESULT addressResult = S_OK;
  std::string providerErrorText;                    // GetLastError's text
  std::vector<FakeEntry> answer;                    // Address's entries after S_OK
  std::map<std::vector<BYTE>, FakeEntry> openable;  // OpenEntry by entry id
  ULONG refuseModifyAccess = 0;                     // OpenEntry fails with MAPI_MODIFY

  // Record.
  ULONG logonFlags = 0;
  int addressCalls = 0;
  int logoffs = 0;
  ULONG dialogFlags = 0;
  std::u16string caption, wellsTitle;
  std::vector<std::u16string> wellTitles;
  std::vector<ULONG> wellTypes;
  std::vector<FakeEntry> given;  // the entries passed to Address
  std::vector<ULONG> openFlags;  // OpenEntry's flags, in order
  long buffers = 0;              // allocated and not yet freed
};

// The provider's state, reached through its export "FakeMapiState".
using FakeMapiStateFn = FakeMapi* (*)();

}  // namespace qdx::test
