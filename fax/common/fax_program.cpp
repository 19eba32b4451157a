#include "fax/common/fax_program.h"

#include <QProcess>
#include <QStringList>

#include "platform/win/qt_window.h"
#include "shared/browser_window.h"

namespace qdx::fax {

bool StartFaxProgram(const std::u16string& program, const std::vector<std::u16string>& arguments,
                     std::u16string* errorText) {
  QProcess process;
  process.setProgram(QString::fromStdU16String(program));
  QStringList list;
  for (const std::u16string& argument : arguments) list << QString::fromStdU16String(argument);
  process.setArguments(list);
  if (!program.empty() && process.startDetached()) return true;
  if (errorText)
    *errorText = program.empty() ? u"The system cannot find the file specified"
                                 : process.errorString().toStdU16String();
  return false;
}

QWidget* FaxDialogParent(LONG ownerWnd) {
  const HWND window =
      IsWebClient ? OwnerWindow() : reinterpret_cast<HWND>(static_cast<intptr_t>(ownerWnd));
  return IsWindow(window) ? qtWindowWidget(window) : nullptr;
}

}  // namespace qdx::fax
