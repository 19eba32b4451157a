// qdxhost gui word FILE [--read-only]: a Word document in the host's document-framer
// control, in a window of the host as the CRM embeds it, the control's menu offering
// Save, Print and Properties; on close it prints whether the file was saved.
#include <QDialog>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "platform/base/unicode.h"
#include "platform/win/message_box.h"
#include "ui/framework/framer_control.h"

namespace qdx::host {
namespace {

constexpr int kFileCommands = 8;
constexpr int kHostCommands[] = {3, 5, 7};  // Save, Print, Properties

std::filesystem::file_time_type writeTime(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::last_write_time(file, error);
}

int word(GuiSession&, std::span<const std::string> args) {
  std::string file;
  bool readOnly = false;
  for (const std::string& a : args) {
    if (a == "--read-only")
      readOnly = true;
    else if (file.empty() && !a.starts_with("--"))
      file = a;
    else
      throw UsageError{"unknown argument '" + a + "'"};
  }
  if (file.empty()) throw UsageError{"a document file is required"};
  const std::filesystem::path path = std::filesystem::absolute(file);
  if (!std::filesystem::exists(path)) throw std::runtime_error("no file " + path.string());
  const auto before = writeTime(path);

  QDialog window;
  window.setObjectName(QStringLiteral("DocumentWindow"));
  window.setWindowTitle(QString::fromStdString(path.filename().string()));
  window.resize(820, 640);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  TFramerControl framer;
  layout->addWidget(framer.Widget(&window));
  framer.SetCaption(utf8ToUtf16(path.filename().string()));
  for (int command = 0; command < kFileCommands; ++command) framer.EnableCommand(command, 0);
  for (int command : kHostCommands) framer.EnableCommand(command, 1);
  framer.OpenDocumentReadOnly(Variant(utf8ToUtf16(path.string())), Variant(readOnly));

  Prompt prompt;
  prompt.kind = PromptKind::ModalForm;
  prompt.form = &window;
  showPrompt(prompt);
  framer.CloseDocument();
  std::printf("%s %s\n", writeTime(path) != before ? "saved" : "not saved", path.c_str());
  return 0;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(word, "word", "FILE [--read-only]: the document in the host's framer control",
                qdx::host::word)
