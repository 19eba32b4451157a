// The main dialog's printer page (TabSheetPrinter, an output page): the printer the
// letters go to, its page set-up, and the address labels printed with them. The
// printer list is read when the page first shows and on "Refresh Printers List".
// GUI thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/base/types.h"

class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;

namespace qdx {

class TFormAddressLabels;
class TMailMergeUIOptions;
struct TMergeChoices;
struct TPageContext;

class TPrinterPage : public QWidget {
 public:
  explicit TPrinterPage(TPageContext& context);

  void ShowPage();
  void EnablePage();
  void DisablePage();
  void RefreshPrinters();
  void RestorePrinterOption();
  void ShowPrinterProperties();
  void LoadOptions(const TMailMergeUIOptions& options);
  void SaveOptions(TMailMergeUIOptions& options) const;
  void SavePrinterOption() const;
  void Gather(TMergeChoices& choices) const;
  // Labels are to be printed but no label type has been chosen.
  bool LabelTypeMissing() const;
  void BTN_CONFIGURE_LABELSClick();

  bool PrintersAvailable() const { return m_printersAvailable; }
  const WideString& LabelPluginID() const { return m_labelPluginID; }
  const WideString& LabelPrinter() const { return m_labelPrinter; }

  // Gives the labels window what the dialog's other choices say (the records, the
  // output, the main table) before it shows.
  std::function<void(TFormAddressLabels&)> OnPrepareLabels;

 private:
  void Build();
  void Connect();
  void BTN_PRINTER_PROPERTIESClick();
  void CheckBoxAddressLabelsClick();

  TPageContext& m_context;
  QComboBox* m_printers;
  QMenu* m_printersMenu = nullptr;
  QPushButton* m_printerProperties;
  QCheckBox* m_addressLabels;
  QPushButton* m_configureLabels;
  bool m_printersAvailable = false;
  bool m_printerRestored = false;
  bool m_addressLabelsLoaded = false;
  WideString m_labelPluginID;
  WideString m_labelPrinter;
};

}  // namespace qdx
