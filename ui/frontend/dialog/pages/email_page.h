// The main dialog's e-mail page (TabSheetEmail, an output page): sender, copies,
// subject, format and the attachments that go out with every message. The e-mail
// system the host uses decides what the page offers: none closes it, a MAPI client
// opens its address book, the CRM's own client asks the host for one. GUI thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <utility>

#include "platform/base/types.h"
#include "shared/wide_string_util.h"
#include "ui/templates/storage/template_attachments.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;

namespace qdx {

class TButtonEdit;
class TFormSalesLibrary;
class TMailMergeUIOptions;
class TMAPIAddressBook;
struct TMergeChoices;
struct TPageContext;

// The entry of a semicolon-separated edit text around the caret (0-based): from the
// character after the nearest semicolon before the caret (or the start) up to and
// including the next semicolon (or the end), as start and length.
std::pair<int, int> EntryAroundCaret(WideStringView text, int caret);
// How an attachment shows in the e-mail page's list: its name, a blank and its size
// in parentheses, "QDX:" before a library file's.
WideString AttachmentEntryText(const TTemplateAttachmentItem& item);

class TEmailPage : public QWidget {
 public:
  explicit TEmailPage(TPageContext& context);
  ~TEmailPage() override;

  // 0 none, 1 MAPI, 2 Outlook, 3 the CRM's own client; the format list follows it.
  int EmailSystem() const { return m_emailSystem; }
  void SetEmailSystem(int system);
  int EmailFormat() const { return m_emailFormat; }

  void ShowPage();
  void EnablePage();
  void DisablePage();
  // Every show: the user sends.
  void Reset();
  void LoadOptions(const TMailMergeUIOptions& options);
  void SaveOptions(TMailMergeUIOptions& options) const;
  // A template's sender (when it names one), subject and format.
  void ApplyTemplate(const WideString& from, const WideString& subject,
                     const WideString& emailFormat);
  void Gather(TMergeChoices& choices) const;

  void ComboBoxEmailFormatChange();
  void EditEmailFromButtonClick();
  void EditEmailCCButtonClick();
  void EditEmailBCCButtonClick();
  void ShowMAPIAddressBook(int mode);
  void RequestAddressBook(int field);
  // Del in the CC, BCC or attachments edit, or "Remove" of its pop-up menu.
  void RemoveEntryAtCaret(TButtonEdit* edit);
  bool AttachFile();
  bool AttachLibraryFiles();
  void ITM_ATTACH_FILEClick();
  void ITEM_ATTACH_LIBRARY_FILEClick();
  void ITM_ATTACH_CLEARALLClick();
  void EditEmailAttachButtonClick();

  // What goes out with every message; the attachments edit shows it.
  TTemplateAttachments& Attachments() { return m_attachments; }
  const TTemplateAttachments& Attachments() const { return m_attachments; }
  const TWideStringList& EmailCCList() const { return m_emailCCList; }
  const TWideStringList& EmailBCCList() const { return m_emailBCCList; }
  // Replaces the attachment list by the chosen template's attachments.
  void CopyTemplateAttachments(const TTemplateAttachments& source);
  // The attachment list as the attachments edit shows it.
  void ShowAttachmentList();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Connect();
  TWideStringList* RecipientListOf(TButtonEdit* edit);
  void RemoveRecipient(TButtonEdit* edit, const WideString& entry);
  void RemoveAttachment(const WideString& entry);

  TPageContext& m_context;
  int m_emailSystem = 0;
  int m_emailFormat = 0;
  TButtonEdit* m_emailFrom;
  TButtonEdit* m_emailCC;
  TButtonEdit* m_emailBCC;
  QLineEdit* m_emailSubject;
  TButtonEdit* m_emailAttach;
  QComboBox* m_emailFormatList;
  QCheckBox* m_saveCopy;
  QMenu* m_recipientMenu = nullptr;
  QMenu* m_attachMenu = nullptr;
  TWideStringList m_emailCCList;
  TWideStringList m_emailBCCList;
  TTemplateAttachments m_attachments;
  WideString m_lastAttachFolder;
  std::unique_ptr<TMAPIAddressBook> m_addressBook;
  std::unique_ptr<TFormSalesLibrary> m_salesLibrary;
};

}  // namespace qdx
