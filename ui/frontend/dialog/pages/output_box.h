// The Output To block of the main dialog's Merge Options tab (GroupBoxOutputTo): the
// output list with its picture, the page of each output (e-mail, fax, file, printer)
// and the choices every output shares (edit each document, edit the template, leave
// out records marked "Do Not Solicit"). Locked at every show until a template is
// chosen. GUI thread only.
#pragma once

#include <QGroupBox>
#include <functional>

#include "platform/base/types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;

namespace qdx {

class TEmailPage;
class TFaxPage;
class TFilePage;
class THistoryPage;
class TMailMergeUIOptions;
class TPrinterPage;
struct TMergeChoices;
struct TPageContext;

class TOutputToBox : public QGroupBox {
 public:
  // Entries of ComboBoxOutputTo and pages of PageControlOutputTo.
  enum TOutput { outEmail = 0, outFax = 1, outFile = 2, outPrinter = 3 };

  explicit TOutputToBox(TPageContext& context);

  TEmailPage& Email() const { return *m_email; }
  TFaxPage& Fax() const { return *m_fax; }
  TFilePage& File() const { return *m_file; }
  TPrinterPage& Printer() const { return *m_printer; }

  // The output the last change showed.
  int OutputIndex() const { return m_outputIndex; }
  // The list's entry, changed or not.
  int ListedOutput() const;
  // Chooses output k as the user would.
  void SelectOutput(int k);
  void ComboBoxOutputToChange();
  void ShowOutputPage(int k);
  // Every show: e-mail when the host has a mail system, else fax when the provider is
  // ready, else file.
  void SelectDefaultOutput();
  // Every show locks the block; a chosen template unlocks it.
  void Lock();
  void Unlock();
  bool Unlocked() const;
  // A template's sender, subject and format, and its output when that output can be
  // used (file otherwise).
  void ApplyTemplate(const WideString& from, const WideString& subject, int outputType,
                     const WideString& emailFormat);
  bool EditBefore() const;
  bool ExcludeDoNotSolicit() const;
  void LoadOptions(const TMailMergeUIOptions& options);
  void SaveOptions(TMailMergeUIOptions& options) const;
  void Gather(TMergeChoices& choices) const;

  // After the output changed (k), for the captions that name it.
  std::function<void(int k)> OnOutputChanged;

 private:
  TPageContext& m_context;
  int m_outputIndex = -1;
  QComboBox* m_outputTo;
  QLabel* m_outputImage;
  QStackedWidget* m_outputPages;
  TEmailPage* m_email;
  TFaxPage* m_fax;
  TFilePage* m_file;
  TPrinterPage* m_printer;
  QCheckBox* m_editAfter;
  QCheckBox* m_editBefore;
  QCheckBox* m_solicit;
};

}  // namespace qdx
