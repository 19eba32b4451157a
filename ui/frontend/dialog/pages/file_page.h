// The main dialog's file page (TabSheetFile, an output page): the folder the merged
// documents are saved in, the user's stored one when the page shows. GUI thread only.
#pragma once

#include <QWidget>

#include "platform/base/types.h"

namespace qdx {

class TButtonEdit;
class TMailMergeUIOptions;
struct TMergeChoices;
struct TPageContext;

class TFilePage : public QWidget {
 public:
  explicit TFilePage(TPageContext& context);

  void ShowPage();
  void EnablePage();
  void DisablePage();
  void SaveOptions(TMailMergeUIOptions& options) const;
  void Gather(TMergeChoices& choices) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EditFileDirectoryButtonClick();

  TPageContext& m_context;
  TButtonEdit* m_fileDirectory;
  WideString m_lastDirectory;
};

}  // namespace qdx
