// TFormMergePreview: the read-only "Document Preview" window, which shows a merged
// or plain Word document in the host's document-framer control, and
// fTemplates.ShowMergePreview, which opens a file in one modally. While the window
// exists, key presses to it are swallowed: the preview only shows. GUI thread.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "ui/framework/owner_window.h"

namespace qdx {

class TFramerControl;

class TFormMergePreview : public TQdxDialog {
 public:
  TFormMergePreview();
  ~TFormMergePreview() override;

  // Opens the file read-only in the framer; failures are shown in error boxes and
  // leave the window empty.
  void OpenDocument(const std::u16string& fileName);
  // The framer, once OpenDocument made it; else none.
  TFramerControl* Framer() const { return m_framer.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createFramer();

  std::u16string m_fileName;
  QWidget* m_panel = nullptr;
  std::unique_ptr<TFramerControl> m_framer;
};

// Opens the file in a preview window owned by the application and shows it modally.
void ShowMergePreview(const std::u16string& fileName);

}  // namespace qdx
