#include "tests/platform/mail/mail_fixture.h"

#include <stdexcept>

#include "tests/common/test_support.h"

namespace qdx::mail::test {

namespace {
const char* kReader = R"PY(
import sys, email, hashlib
from email import policy
msg = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)
for h in ('Subject', 'From', 'To', 'Cc', 'Reply-To'):
    if msg[h] is not None:
        print(h.upper().replace('-', ''), str(msg[h]))
for h in ('Importance', 'Sensitivity', 'Disposition-Notification-To', 'Sender'):
    if msg[h] is not None:
        print('HEADER', h + ':', str(msg[h]))
for part in msg.walk():
    if part.is_multipart():
        print('MULTIPART', part.get_content_type())
        continue
    data = part.get_payload(decode=True) or b''
    if part.get_content_maintype() == 'text' and part.get_filename() is None:
        shown = part.get_content().replace('\r\n', '\n').replace('\n', '\\n')
    else:
        shown = hashlib.md5(data).hexdigest()
    print('PART', '|'.join([part.get_content_type(), part.get_filename() or '',
                            (part['Content-ID'] or ''), part.get_content_disposition() or '',
                            'len %d' % len(data), shown]))
)PY";
}  // namespace

std::string pythonView(const std::string& mime) {
  const auto dir = qdx::test::makeTempDir("mime");
  qdx::test::writeFile(dir / "message.eml", mime);
  qdx::test::writeFile(dir / "reader.py", kReader);
  std::string out;
  const int status = qdx::test::runCommand(
      "/usr/bin/python3 " + (dir / "reader.py").string() + " " + (dir / "message.eml").string(),
      &out);
  if (status != 0) throw std::runtime_error("python3 could not read the message: " + out);
  return out;
}

std::string md5Hex(const std::string& bytes) {
  const auto dir = qdx::test::makeTempDir("md5");
  qdx::test::writeFile(dir / "data", bytes);
  std::string out;
  qdx::test::runCommand("md5sum " + (dir / "data").string(), &out);
  return out.substr(0, 32);
}

}  // namespace qdx::mail::test
