// The template manager's preview pane: the selected template, read-only in the host's
// document framer, plain or merged with the current record by the host, with its
// subject and attachments. The window shows and hides the pane; the pane asks it for
// the selection, the current record and the host's merge. GUI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/base/types.h"
#include "platform/com/dispatch.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qdx {

class TFormTemplates;
class TFramerControl;
struct TTemplateItem;

class TTemplatePreviewPane : public QWidget {
 public:
  TTemplatePreviewPane(TFormTemplates& form, QWidget* parent);
  ~TTemplatePreviewPane() override;

  // Shows the template while the window's preview is shown.
  void ShowTemplate(TTemplateItem* item);
  // Closes the document shown; one the framer cannot close goes with the next one.
  void CloseDocument();
  // Nothing shown: no document, subject or attachments.
  void Clear();
  // The "Show Template with Merged Data" box.
  void SetMergedDataVisible(bool visible);
  void SetMergedDataEnabled(bool enabled);
  void UncheckMergedData();
  // Runs work on the file opened for editing in the pane's framer, the pane shown
  // meanwhile; the pane and the window look as before afterwards, also after an error.
  bool WithDocument(WideStringView fileName, const std::function<bool(TFramerControl&)>& work);
  // The framer; none until a template was shown.
  TFramerControl* Framer() const { return m_framer.get(); }
  // "QDX:" before each library file, each name followed by "; ".
  static WideString AttachmentsText(const TTemplateItem& item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createFramer();
  void resizeFramer();
  void setDocumentView(IDispatch* document);
  // The host's merged copy of the item's file; empty for the plain template, with
  // aborted set when the host gave up.
  WideString mergedPreviewFile(TTemplateItem& item, bool& aborted);

  TFormTemplates& m_form;
  QLineEdit* m_edtSubject = nullptr;
  QLineEdit* m_edtAttachments = nullptr;
  QWidget* m_pnlBody = nullptr;
  QLabel* m_lblMergedData = nullptr;
  QCheckBox* m_chkMergedData = nullptr;
  std::unique_ptr<TFramerControl> m_framer;
  QWidget* m_framerWidget = nullptr;  // the framer's in-place window, made once
};

}  // namespace qdx
