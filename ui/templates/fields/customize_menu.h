// TuCustomizeMenu: the customiser of the insert-field menu. It lists the menu file's
// entries and lets the user add fields (through the insert dialog in add-to-menu
// mode), add separators, remove and reorder entries, set a field's format and
// restore the default; it writes the file itself. ValidateDocument checks a menu file
// and repairs its XML declaration, keeping the file as it was under a ".BAK" name.
// GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <pugixml.hpp>

#include "platform/base/types.h"
#include "platform/com/unknown.h"

struct IDispatch;
class QListWidget;
class QListWidgetItem;

namespace qdx {

struct TAddMenuFieldData;

class TuCustomizeMenu : public QDialog {
 public:
  explicit TuCustomizeMenu(QWidget* owner = nullptr);
  ~TuCustomizeMenu() override;

  WideString FileName;
  WideString MainTable;
  WideString AddressTable;
  WideString UserID;
  ComPtr<IDispatch> Document;
  std::function<void()> OnRestoreDefaults;

  // Success, or false with the message; never raises.
  static bool ValidateDocument(WideStringView fileName, WideString& message);

  void AddMenuField(const TAddMenuFieldData& data);
  void cmdDoneClick();
  void cmdInsertFieldClick();
  void cmdInsertSeparatorClick();
  void cmdRemoveClick();
  void cmdMoveUpClick();
  void cmdMoveDownClick();
  void cmdFormatFieldClick();
  void cmdRestoreDefaultsClick();
  // Lists the file's entries (only when it exists and validates).
  void ListFile();
  void WriteFile();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void insertEntry(const pugi::xml_node& menu, const WideString& caption, bool select);
  void move(int delta);

  QListWidget* m_lbMenu;
  pugi::xml_document m_document;
};

}  // namespace qdx
