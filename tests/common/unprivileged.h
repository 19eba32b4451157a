// Running a case as an unprivileged user too, for the cases whose outcome depends on
// file permissions: root passes every permission check, so a suite run as root (as CI
// runs it) would never see such a fault. Test thread only.
#pragma once

namespace qdx::test {

// Run as root, runs the current case alone again in a new process of this program as
// the unprivileged user "nobody" (with a QDX_ROOT of its own) and checks that it
// passes there too; the case then goes on as root. Run as any other user it does
// nothing.
void alsoRunUnprivileged();

}  // namespace qdx::test
