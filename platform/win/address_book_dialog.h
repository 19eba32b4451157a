// The address book's dialog, the unscripted face of the AddressBook prompt: a search
// field, the entries found, and one list per well that the user fills with the
// well's button (or a double click into the first well) and empties with Delete or
// a double click. Part of the widgets library (libqdxwidgets.so). GUI thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/win/message_box.h"

class QLineEdit;
class QListWidget;

namespace qdx {

// Object names: EDIT_SEARCH, LIST_ENTRIES, BTN_WELL<n> and LIST_WELL<n> (n from 0),
// BTN_OK, BTN_CANCEL.
class AddressBookDialog : public QDialog {
 public:
  AddressBookDialog(const Prompt& prompt, QWidget* parent);
  // IDOK with the wells' entries after OK, else IDCANCEL.
  PromptAnswer answer() const;

 private:
  void filter(const QString& text);
  void addSelectedTo(int well);
  bool eventFilter(QObject* watched, QEvent* event) override;

  QLineEdit* m_search = nullptr;
  QListWidget* m_list = nullptr;
  std::vector<QListWidget*> m_wells;
};

// How an entry reads in the lists: "name <address>", or the name alone.
QString addressBookEntryText(const AddressBookEntry& entry);

}  // namespace qdx
