// qdxhost gui word FILE [--read-only]: a Word document in the host's document-framer
// control, in a window of the host as the CRM embeds it: its Word menu button pops up
// the control's menu (message 33071), which offers Save, Print and Properties. On
// close it prints whether the file was saved.
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "platform/base/hiding_characters.h"
#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/transfer_util.h"
#include "ui/framework/framer_control.h"

namespace qdx::host {
namespace {

constexpr int kFileCommands = 8;
constexpr int kHostCommands[] = {3, 5, 7};  // Save, Print, Properties
constexpr UINT kShowWordMenu = 33071;

std::filesystem::file_time_type writeTime(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::last_write_time(file, error);
}

// A merged letter is named "Template (Name) time date.doc": shown as it is, a name in a
// right-to-left script takes the time and date after it into its own run and reorders
// them. The name and the time stamp each stand in their own direction; another file's
// name is shown as it is.
std::u16string letterTitle(const std::filesystem::path& file) {
  const std::u16string name = utf8ToUtf16(file.filename().string());
  const std::u16string stem = utf8ToUtf16(file.stem().string());
  const std::size_t end =
      utf8ToUtf16(file.stem().string().substr(0, ShortenableNameEnd(file))).size();
  const std::size_t open = stem.find(u" (");
  if (end >= stem.size() || open == std::u16string::npos || open >= end) return name;
  return stem.substr(0, open + 2) + isolateDirection(stem.substr(open + 2, end - open - 2)) +
         u") " + isolateDirection(stem.substr(end + 2)) + name.substr(stem.size());
}

constexpr CommandOption kOptions[] = {
    {"--read-only", nullptr, "open the document read-only"},
};

int word(GuiSession&, std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (parsed.operands().size() > 1)
    throw UsageError{"unknown argument '" + parsed.operands()[1] + "'"};
  if (parsed.operands().empty()) throw UsageError{"a document file is required"};
  const std::string file = parsed.operands().front();
  const bool readOnly = parsed.has("--read-only");
  const std::filesystem::path path = std::filesystem::absolute(file);
  if (!std::filesystem::exists(path)) throw std::runtime_error("no file " + path.string());
  const auto before = writeTime(path);

  QDialog window;
  window.setObjectName(QStringLiteral("DocumentWindow"));
  const std::u16string title = letterTitle(path);
  window.setWindowTitle(QString::fromStdU16String(title));
  window.resize(820, 640);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menuButton = new QPushButton(QStringLiteral("&Word Menu"), &window);
  menuButton->setObjectName(QStringLiteral("cmdWordMenu"));
  layout->addWidget(menuButton, 0, Qt::AlignLeft);
  TFramerControl framer;
  QWidget* framerWindow = framer.Widget(&window);
  layout->addWidget(framerWindow, 1);
  QObject::connect(menuButton, &QPushButton::clicked, [framerWindow] {
    if (HWND handle = qtWindowHandle(framerWindow)) PostMessageW(handle, kShowWordMenu, 0, 0);
  });
  framer.SetCaption(title);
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

QDX_GUI_COMMAND(word, "word", "FILE [--read-only]",
                "a Word document in the host's document-framer control; prints whether it was "
                "saved",
                qdx::host::kOptions, qdx::host::word)
