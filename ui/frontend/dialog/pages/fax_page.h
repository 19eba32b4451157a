// The main dialog's fax page (TabSheetFax, an output page): the user's fax provider,
// its cover pages with the cover-page message, and the provider's delivery options.
// A provider that cannot be made counts as not installed. GUI thread only.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "typelibs/qdxfaxw.h"
#include "ui/framework/fax_delivery_info.h"
#include "ui/frontend/fax/fax_cover_pages.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace qdx {

struct TMergeChoices;
struct TPageContext;

// A braced class id of a user's FaxProvider option as the provider's class id: the
// two older ids stand for today's. Any other text (empty included) raises "Invalid Fax
// Provider.", as the engine would refuse it at the merge.
GUID FaxProviderClassIDOf(WideStringView option);

class TFaxPage : public QWidget {
 public:
  explicit TFaxPage(TPageContext& context);

  // The user's provider, made once; after a failure none, and no second attempt. The
  // failure is shown once, by the first call that shows it: quiet calls only keep it,
  // so the fax page says why when the user turns to it (a provider that cannot be made
  // must not stand between the user and the other outputs).
  enum class Failure { Shown, Quiet };
  GUID GetFaxProviderCLSID();
  faxw::IFaxProvider* GetFaxProvider(Failure failure = Failure::Shown);
  GUID FaxProviderClassID() const { return m_faxProviderClassID; }
  bool FaxProviderReady(Failure failure = Failure::Shown);

  void ShowPage();
  void EnablePage();
  void DisablePage();
  // The template's subject.
  void ApplyTemplate(const WideString& subject);
  void Gather(TMergeChoices& choices) const;

  WideString GetSelectedCoverPageID() const;
  // The record of a cover-page entry; null for "No Cover Page".
  const TCoverPageInfo* CoverPageOf(int index) const;
  const WideString& FaxJobOptions() const { return m_faxJobOptions; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Connect();
  void LoadFaxCoverPages();
  void SetNoCoverPageOnly();
  void ComboBoxFaxCoverPageChange();
  void PopupMenuFaxCoverPagePopup();
  void ITM_OPEN_COVER_PAGEClick();
  void BTN_FAX_MESSAGEClick();
  void BTN_FAX_SCHEDULEClick();

  TPageContext& m_context;
  QComboBox* m_coverPage;
  QLineEdit* m_faxSubject;
  QPlainTextEdit* m_faxText;
  QPushButton* m_faxMessage;
  QPushButton* m_faxSchedule;
  QMenu* m_coverPageMenu = nullptr;
  ComPtr<faxw::IFaxProvider> m_faxProvider;
  GUID m_faxProviderClassID{};
  // Why the provider could not be made; reported once, the page then stays as for a
  // provider that is not installed.
  std::optional<WideString> m_faxProviderError;
  bool m_faxProviderErrorShown = false;
  std::vector<TCoverPageInfo> m_coverPages;  // an entry's data is its index here
  WideString m_faxJobOptions;
  // Fax delivery settings: made with the dialog and handed over as they are.
  TFaxDeliveryInfo m_faxDelivery;
};

}  // namespace qdx
