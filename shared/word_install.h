// What the registry tells of the Word installed on this machine: the major version of
// its automation server, whether that server's program exists and whether its Office
// is a 64-bit one that a process of the other width cannot drive. Each is read once,
// at first use, and kept for the life of the process (an installation does not change
// under a running host). Any thread.
#pragma once

namespace qdx {

// The number after the last point of HKCR "Word.Application\CurVer"
// ("Word.Application.16" gives 16); -1 when missing or not a number.
int GetWordMajorVersion();
// Word.Application's class id has a LocalServer32 (also under Wow6432Node) whose
// program, " /AUTOMATION" cut off, exists.
bool IsWordInstalled();
// A 64-bit Office under a 32-bit process of a 64-bit system (WOW64): its uninstall key
// "{91<version, two digits>0000-0011-0000-1000-0000000FF1CE}" exists under HKLM.
bool IsOffice64Bit();

}  // namespace qdx
