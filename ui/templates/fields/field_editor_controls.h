// The controls of the field editor's pages, and the rows and options they are laid out
// by: what the pages build and the field values fill and read. GUI thread only.
#pragma once

#include <QComboBox>
#include <algorithm>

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

// The SQL page's table format where the field names none.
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

// A row of a combo box; a value outside its rows shows no row rather than failing.
inline void setRow(QComboBox* box, int row) {
  box->setCurrentIndex(row >= 0 && row < box->count() ? row : -1);
}
inline int rowOf(const QComboBox* box) {
  return std::max(box->currentIndex(), 0);
}

}  // namespace field_editor_parts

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

}  // namespace qdx
