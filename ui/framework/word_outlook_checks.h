// Whether Word is in the way of a merge or a template edit, and what the registry
// tells of Word's and Outlook's automation servers: a visible Word window, a Word or
// Outlook registered as running, Outlook's version and whether it edits mail with
// Word, and the version of a server's program file by its ProgID. The probes fail
// soft (false, or Outlook code 1). The library's thread joins COM through
// StartComForLibrary, a step of the start-up table. Caller's thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace qdx {

// GetOutlookVersion's answers.
enum TOutlookVersionCode : int {
  kOutlookProbeFailed = 0,  // the probe raised
  kOutlookNotRegistered = 1,
  kOutlookOther = 2,  // below 8, 8.x other than 8.0 and 8.5, 12 and later
  kOutlook80 = 3,
  kOutlook85 = 4,
  kOutlook9 = 5,
  kOutlook10 = 6,
  kOutlook11 = 7,
};

// A top-level window of class "OpusApp" (any case) is visible.
bool IsWordWindowVisible();
// "Word.Application" ("Outlook.Application") has a class id and an object of that
// class is registered as running.
bool IsWordRunning();
bool IsOutlookRunning();
// Outlook's "EditorPreference" for its version names Word; without the setting,
// Outlook 10 and later edit with Word.
bool OutlookUsesWordEditor();
int GetOutlookVersion();
// The version of the program file of a ProgID's current version (HKCR ProgID\CurVer,
// its CLSID, that class's LocalServer32). A command line "PATH.EXE args" or
// "PATH.so /AUTOMATION" gives the path before the blank; a quoted path is taken from
// between the quotes. False when a key is missing or the file does not exist.
bool GetServerVersion(std::string_view progId, std::uint32_t& major, std::uint32_t& minor,
                      std::uint32_t& release, std::uint32_t& build);
// A visible or running Word blocks, unless Outlook runs and edits its mail with Word.
bool IsWordInUse(bool& wordWindowVisible);
// True when Word is free for the merge. Otherwise asks, through the prompt hook, to
// quit Word (or to end hung instances when several Word processes run outside a
// remote session), checking again on Retry; false on Cancel.
bool EnsureWordIsFree();

// The start-up step: COM for the thread that loads the library, and its undoing.
void StartComForLibrary();
void StopComForLibrary();

}  // namespace qdx
