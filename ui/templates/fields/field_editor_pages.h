// The field editor's pages, one for each field type, and what their controls do
// between a field's loading and its saving: the option lists, the SQL page's inner
// pages, the refusals of text a field cannot carry, and the sub-dialogs. The editor
// hands the pages a context and delegates to them; they never see the editor's
// header. GUI thread only.
#pragma once

#include <QObject>
#include <functional>

#include "platform/base/types.h"
#include "shared/qdx_merge_fields.h"
#include "ui/templates/fields/field_editor_controls.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QStackedWidget;
class QWidget;

namespace qdx {

namespace field_editor_parts {

// The page of no field, after the pages in TMergeFieldType order.
inline constexpr int kBlankPage = 6;

// The editor's error box: the text alone, no caption.
void errorBox(WideStringView text);

}  // namespace field_editor_parts

// What the field editor gives its pages: the dialog as the owner of their boxes and
// menus, its page stack, its fields with the one shown, the template's main table for
// the SQL editor, and where a user's change is reported. Made by the editor, which
// outlives its pages.
struct TFieldEditorContext {
  QWidget& Form;
  QStackedWidget& Stack;
  TQDXMergeFields& Fields;
  TQDXMergeField* const& Current;
  const WideString& MainTable;
  std::function<void()> UserChange;
};

class TFieldEditorPages : public QObject {
 public:
  // Builds the pages onto the context's stack, in TMergeFieldType order and then
  // "tsBlank".
  explicit TFieldEditorPages(TFieldEditorContext context);

  // Reports the controls' changes to the context; once the window is translated, as
  // the translation's own changes are none of the user's.
  void ConnectChanges();
  // Whether a field is being loaded or a control set for the user: no change then.
  bool Loading() const { return m_loading; }

  // Shows field, the context's current one, on its page.
  void Load(TQDXMergeField& field);
  // Saves the page into field; false (after telling the user why) when its identifier
  // is empty, and for the e-mail options, which are never saved from here.
  bool Save(TQDXMergeField& field);

  // The sub-dialogs the list's double click and the pages' buttons open.
  void EditIdentifier();
  void EditSql();
  void EditColumns(bool sqlPage, bool multiCurrency);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void buildRegular();
  void buildOppProduct();
  void buildSql();
  void buildOthers();
  TButtonEdit* offerParameters(TButtonEdit* edit);

  void formatAsChanged(int row);
  void tableFormatChanged(QComboBox* format, QListWidget* options);
  void autoFitChanged(QCheckBox* box, QComboBox* behaviour);
  void refuseStarPair(QLineEdit* edit);
  void refuseQuotes(QLineEdit* edit, const QString& before);
  bool checkIdentifier(QLineEdit* edit, int page);
  QMenu* parameterMenu(QLineEdit* edit);

  TFieldEditorContext m_context;
  TFieldPageControls m_ui;
  bool m_loading = false;
  // The SQL as written, line breaks and all; its edit shows it on one line.
  WideString m_storedSql;
  bool m_multiCurrencyColumns = false;
  QLineEdit* m_parameterEdit = nullptr;
};

}  // namespace qdx
