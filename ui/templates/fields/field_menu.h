// The template editor's insert-field menu: the per-user menu file of a main table,
// fetched from USEROPTIONS on first use (or restored from the USEROPTIONDEF default),
// stored back after the customiser, shown as a TXMLMenus with the fixed entries, and
// the insertion of a picked field into Word. Owned by the editor window; GUI thread
// only.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/ado/recordset.h"
#include "platform/base/types.h"
#include "platform/com/unknown.h"

struct IDispatch;
class QToolButton;
class QWidget;

namespace qdx {

namespace ado {
class Field;
}

class TFrmInsertMMField;
class TMMDataMgr;
class TXMLMenuItem;
class TXMLMenus;

// The address table of a main table.
inline constexpr char16_t kSelectAddressTable[] =
    u"SELECT ADDRESSTABLE_NAME FROM MM_MAINTABLE WHERE MAINTABLE_NAME = ?";
// Loads the whole file into the field of the row being inserted or edited.
void LoadBlobFieldFromFile(ado::Field& field, WideStringView fileName);

class TFieldMenus {
 public:
  TFieldMenus(QWidget* editor, std::shared_ptr<TMMDataMgr> dataMgr);
  ~TFieldMenus();
  TFieldMenus(const TFieldMenus&) = delete;
  TFieldMenus& operator=(const TFieldMenus&) = delete;

  WideString UserID;
  ComPtr<IDispatch> Document;
  // The editor's "Insert QDX Field" button; the menu becomes its drop-down.
  QToolButton* cmdInsertQdxField = nullptr;
  // Told the To row's text when the main table asks for one ("<LEAD_EMAIL>").
  std::function<void(const WideString&)> OnToRowText;

  // Ignores an empty name; refuses one that is not a plain table name (it names a
  // file) with an error box.
  void SetMainTable(WideStringView table);
  const WideString& MainTable() const { return m_mainTable; }
  const WideString& FieldMenuFileName() const { return m_fileName; }

  void BuildFieldMenu();
  void LoadFieldMenuFromDatabase();
  void RestoreDefaultFieldMenu();
  void SaveFieldMenuToDatabase(WideStringView fileName, WideStringView mainTable);
  void InsertMenuField(TXMLMenuItem& item);
  void ShowInsertFieldDialog();
  void cmdCustomizeClick();
  // Before a save or preview: the dialog goes and is made anew when next asked for.
  void FreeInsertFieldDialog();

  TXMLMenus* Menu() const { return m_menu.get(); }
  TFrmInsertMMField* InsertFieldDialog() const { return m_insertDialog.get(); }

 private:
  WideString addressTable();
  void appendFixedEntries();
  void buildFieldMenu(bool restored);

  QWidget* m_editor;
  std::shared_ptr<TMMDataMgr> m_dataMgr;
  WideString m_mainTable;
  WideString m_fileName;
  std::unique_ptr<TXMLMenus> m_menu;
  std::unique_ptr<TFrmInsertMMField> m_insertDialog;
};

}  // namespace qdx
