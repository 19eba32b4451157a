// The field editor's pages, one for each field type, and what their controls do
// between a field's loading and its saving: the option lists, the SQL page's inner
// pages, the refusals of text a field cannot carry, and the sub-dialogs. The editor
// hands the pages a context and delegates to them; they never see the editor's
// header. GUI thread only.
#pragma once

#include <QComboBox>
#include <QObject>
#include <algorithm>
#include <functional>

#include "platform/base/types.h"
#include "shared/qdx_merge_fields.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qdx {

class TButtonEdit;

namespace field_editor_parts {

// The page of no field, after the pages in TMergeFieldType order.
inline constexpr int kBlankPage = 6;
inline constexpr int kSqlTableFormatDefault = 35;
// FormatAs rows, also the SQL page's inner pages.
inline constexpr int kFormatAsImage = 1;
inline constexpr int kSqlFormatAsTable = 3;
inline constexpr int kFormatAsText = 4;

// The eight apply options in the order of the option lists: parameter names and the
// captions the lists show.
inline constexpr const char16_t* kApplyNames[] = {
    u"ApplyBorders",     u"ApplyColor",      u"ApplyFirstColumn", u"ApplyFont",
    u"ApplyHeadingRows", u"ApplyLastColumn", u"ApplyLastRow",     u"ApplyShading"};
inline constexpr const char* kApplyCaptions[] = {
    "Apply the border properties of the specified format",
    "Apply the color properties of the specified format",
    "Apply the first column properties of the specified format",
    "Apply the font properties of the specified format",
    "Apply the heading rows properties of the specified format",
    "Apply the last column properties of the specified format",
    "Apply the last row properties of the specified format",
    "Apply the shading properties of the specified format"};

// The editor's error box: the text alone, no caption.
void errorBox(WideStringView text);

// A row of a combo box; a value outside its rows shows no row rather than failing.
inline void setRow(QComboBox* box, int row) {
  box->setCurrentIndex(row >= 0 && row < box->count() ? row : -1);
}
inline int rowOf(const QComboBox* box) {
  return std::max(box->currentIndex(), 0);
}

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

// The controls of the pages, named as the tests and the translator find them.
struct TFieldPageControls {
  // Regular
  TButtonEdit* regIdentifier;
  QComboBox* regFormatType;
  QLineEdit* regFormatString;
  QLineEdit* regTextBefore;
  QLineEdit* regTextAfter;
  QComboBox* regSpecialFormat;
  QLabel* regTableLabel;
  QLineEdit* regTable;
  QLabel* regFieldLabel;
  QLineEdit* regField;
  QLineEdit* regCalculated;
  QLineEdit* regJoin;
  QCheckBox* regPreserve;
  // Opportunity-product table
  QLineEdit* oppIdentifier;
  QComboBox* oppTableFormat;
  QListWidget* oppOptions;
  QCheckBox* oppAutoFit;
  QComboBox* oppAutoFitBehavior;
  QLineEdit* oppSumText;
  QPushButton* oppColumns;
  QToolButton* oppColumnsArrow;
  QAction* standardColumns;
  QAction* multiCurrencyColumns;
  // SQL
  QLineEdit* sqlIdentifier;
  TButtonEdit* sql;
  QComboBox* sqlFormatAs;
  QStackedWidget* sqlPages;
  QComboBox* imageSource;
  QComboBox* imageType;
  TButtonEdit* imageLinkAddress;
  QComboBox* imageLinkTarget;
  TButtonEdit* imageLinkScreenTip;
  QComboBox* sqlTableFormat;
  QListWidget* sqlOptions;
  QCheckBox* sqlAutoFit;
  QComboBox* sqlAutoFitBehavior;
  QPushButton* sqlColumns;
  QComboBox* sqlFormatType;
  QLineEdit* sqlFormatString;
  QLineEdit* sqlTextBefore;
  QLineEdit* sqlTextAfter;
  QComboBox* sqlSpecialFormat;
  TButtonEdit* textLinkAddress;
  QComboBox* textLinkTarget;
  TButtonEdit* textLinkScreenTip;
  QCheckBox* sqlPreserve;
  // Custom, Outlook signature
  QLineEdit* customIdentifier;
  QLineEdit* outlookIdentifier;
  // E-mail options: shown, never saved
  QLineEdit* emailIdentifier;
  TButtonEdit* emailReplyTo;
  QComboBox* emailImportance;
  QComboBox* emailSensitivity;
  QComboBox* emailAddressType;
  QLineEdit* emailSql;
  QCheckBox* emailDeliveryReceipt;
  QCheckBox* emailReadReceipt;

  QMenu* parameters;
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

  // Shows field's parameters on its page.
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
