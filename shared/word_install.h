// What the registry tells of the Word installed on this machine: the major version of
// its automation server and whether that server's program exists. Both are read once,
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

}  // namespace qdx
