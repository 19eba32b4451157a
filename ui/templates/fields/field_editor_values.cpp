#include "ui/templates/fields/field_editor_values.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTreeWidget>

#include "platform/base/convert.h"
#include "platform/base/unicode.h"
#include "shared/merge_field_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/text.h"
#include "ui/templates/fields/field_editor_controls.h"

namespace qdx {

using namespace field_editor_parts;

namespace field_editor_parts {

const WideString& valueOf(const TQDXMergeField& field, WideStringView name) {
  static const WideString empty;
  const TMergeFieldParameter* p = field.Parameters.FindByName(name);
  return p ? p->Value : empty;
}

}  // namespace field_editor_parts

namespace {

WideString decimal(int value) {
  return utf8ToUtf16(std::to_string(value));
}

int intOf(const TQDXMergeField& field, WideStringView name, int fallback) {
  int value = 0;
  return TryStrToInt(utf16ToUtf8(valueOf(field, name)), value) ? value : fallback;
}

// A parameter of the field's type is written with its table's wrap flag.
void setValue(TQDXMergeField& field, WideStringView name, WideStringView value) {
  TMergeFieldParameter* p = field.Parameters.FindByName(name);
  if (!p) {
    bool wrap = false;
    for (const TParameterRecord& row : MergeFieldParameters(field.Type_))
      if (name == row.Name) wrap = row.Wrap;
    p = &field.Parameters.Add(name, u"", wrap);
  }
  p->Value = value;
}
void setValue(TQDXMergeField& field, WideStringView name, int value) {
  setValue(field, name, decimal(value));
}

// Only the inner pages that show a hyperlink keep one.
void saveHyperlink(const TFieldPageControls& ui, TQDXMergeField& field, int formatAs) {
  if (formatAs != kFormatAsImage && formatAs != kFormatAsText) return;
  const bool image = formatAs == kFormatAsImage;
  setValue(field, u"HyperLinkAddress",
           ws((image ? ui.imageLinkAddress : ui.textLinkAddress)->text()));
  setValue(field, u"HyperLinkTarget", rowOf(image ? ui.imageLinkTarget : ui.textLinkTarget));
  setValue(field, u"HyperLinkScreenTip",
           ws((image ? ui.imageLinkScreenTip : ui.textLinkScreenTip)->text()));
}

}  // namespace

// ---- loading and saving a field ---------------------------------------------------

void LoadFieldPage(const TFieldPageControls& ui, TQDXMergeField& field, WideString& storedSql) {
  const QString caption = qs(field.Caption);
  const auto loadOptions = [&](QListWidget* options) {
    for (int i = 0; i < 8; ++i)
      options->item(i)->setCheckState(intOf(field, kApplyNames[i], 1) != 0 ? Qt::Checked
                                                                           : Qt::Unchecked);
  };
  switch (field.Type_) {
    case ftRegular: {
      ui.regIdentifier->setText(caption);
      ui.regTable->setText(qs(WideUpperCase(field.Source)));
      ui.regField->setText(qs(field.Name));
      const bool joined = !field.JoinXML.empty();
      ui.regJoin->setText(joined ? tx("Yes") : tx("No"));
      ui.regCalculated->setText(field.Calculated ? tx("Yes") : tx("No"));
      setRow(ui.regFormatType, static_cast<int>(field.FormatType));
      ui.regFormatString->setText(qs(field.FormatString));
      ui.regTextBefore->setText(qs(valueOf(field, u"TextBefore")));
      ui.regTextAfter->setText(qs(valueOf(field, u"TextAfter")));
      setRow(ui.regSpecialFormat, intOf(field, u"SpecialFormat", 0));
      ui.regPreserve->setChecked(intOf(field, u"PreserveFormatting", 0) != 0);
      ui.regTableLabel->setText(joined ? tx("Main Table:") : tx("Table:"));
      ui.regFieldLabel->setText(joined && !field.Calculated ? tx("Key Field:") : tx("Field:"));
      break;
    }
    case ftSpecialOppProductTable:
      SetEditText(ui.oppIdentifier, caption);
      setRow(ui.oppTableFormat, intOf(field, u"TableFormat", 0));
      loadOptions(ui.oppOptions);
      ui.oppAutoFit->setChecked(intOf(field, u"AutoFit", 0) != 0);
      setRow(ui.oppAutoFitBehavior, intOf(field, u"AutoFitBehavior", 0));
      setValue(field, u"DefaultTableBehavior", 0);
      ui.oppSumText->setText(qs(valueOf(field, u"SumText")));
      if (!field.Columns) field.SetColumns(DefaultOppProductColumns(false));
      if (!field.Columns_MC) field.SetColumns_MC(DefaultOppProductColumns(true));
      break;
    case ftSpecialSQL: {
      SetEditText(ui.sqlIdentifier, caption);
      setRow(ui.sqlFormatType, static_cast<int>(field.FormatType));
      ui.sqlFormatString->setText(qs(field.FormatString));
      storedSql = valueOf(field, u"SQL");
      ui.sql->setText(qs(LineBreaksToBlanks(storedSql)));
      ui.sql->setCursorPosition(0);
      setRow(ui.sqlTableFormat, intOf(field, u"TableFormat", kSqlTableFormatDefault));
      loadOptions(ui.sqlOptions);
      ui.sqlAutoFit->setChecked(intOf(field, u"AutoFit", 0) != 0);
      setRow(ui.sqlAutoFitBehavior, intOf(field, u"AutoFitBehavior", 0));
      setValue(field, u"DefaultTableBehavior", 0);
      setRow(ui.imageSource, intOf(field, u"ImageSource", 0));
      setRow(ui.imageType, intOf(field, u"ImageType", 4));
      ui.sqlTextBefore->setText(qs(valueOf(field, u"TextBefore")));
      ui.sqlTextAfter->setText(qs(valueOf(field, u"TextAfter")));
      setRow(ui.sqlSpecialFormat, intOf(field, u"SpecialFormat", 0));
      ui.sqlPreserve->setChecked(intOf(field, u"PreserveFormatting", 0) != 0);
      if (!field.Columns) field.SetColumns(std::make_unique<TTableColumns>());
      setRow(ui.sqlFormatAs, intOf(field, u"FormatAs", kSqlFormatAsTable));
      break;
    }
    case ftSpecialCustom:
      SetEditText(ui.customIdentifier, caption);
      break;
    case ftOutlookSignature:
      SetEditText(ui.outlookIdentifier, caption);
      break;
    case ftSpecialEmailOptions:
      ui.emailIdentifier->setText(caption);
      ui.emailReplyTo->setText(qs(valueOf(field, u"EmailReplyToName")));
      ui.emailReplyTo->setProperty("replyToType", intOf(field, u"EmailReplyToType", 0));
      ui.emailReplyTo->setProperty("replyToAddress", qs(valueOf(field, u"EmailReplyToAddress")));
      setRow(ui.emailImportance, intOf(field, u"EmailImportance", 1));
      setRow(ui.emailSensitivity, intOf(field, u"EmailSensitivity", 0));
      setRow(ui.emailAddressType, intOf(field, u"EmailAddressType", 0));
      ui.emailSql->setText(qs(LineBreaksToBlanks(valueOf(field, u"EmailAddressSQL"))));
      ui.emailDeliveryReceipt->setChecked(intOf(field, u"EmailDeliveryReceipt", 0) != 0);
      ui.emailReadReceipt->setChecked(intOf(field, u"EmailReadReceipt", 0) != 0);
      break;
  }
}

void LoadHyperlink(const TFieldPageControls& ui, const TQDXMergeField& field, int formatAs) {
  if (formatAs != kFormatAsImage && formatAs != kFormatAsText) return;
  const bool image = formatAs == kFormatAsImage;
  (image ? ui.imageLinkAddress : ui.textLinkAddress)
      ->setText(qs(valueOf(field, u"HyperLinkAddress")));
  setRow(image ? ui.imageLinkTarget : ui.textLinkTarget, intOf(field, u"HyperLinkTarget", 0));
  (image ? ui.imageLinkScreenTip : ui.textLinkScreenTip)
      ->setText(qs(valueOf(field, u"HyperLinkScreenTip")));
}

void SaveFieldPage(const TFieldPageControls& ui, TQDXMergeField& field,
                   const WideString& storedSql) {
  const auto identifier = [](QLineEdit* edit) { return WideTrim(ws(edit->text())); };
  const auto saveOptions = [&](QListWidget* options) {
    for (int i = 0; i < 8; ++i)
      setValue(field, kApplyNames[i], options->item(i)->checkState() == Qt::Checked ? 1 : 0);
  };
  switch (field.Type_) {
    case ftRegular:
      field.Caption = identifier(ui.regIdentifier);
      field.FormatType = static_cast<TFormatType>(rowOf(ui.regFormatType));
      field.FormatString = WideTrim(ws(ui.regFormatString->text()));
      setValue(field, u"TextBefore", ws(ui.regTextBefore->text()));
      setValue(field, u"TextAfter", ws(ui.regTextAfter->text()));
      setValue(field, u"SpecialFormat", rowOf(ui.regSpecialFormat));
      setValue(field, u"PreserveFormatting", ui.regPreserve->isChecked() ? 1 : 0);
      break;
    case ftSpecialOppProductTable:
      field.Caption = identifier(ui.oppIdentifier);
      setValue(field, u"TableFormat", rowOf(ui.oppTableFormat));
      saveOptions(ui.oppOptions);
      setValue(field, u"AutoFit", ui.oppAutoFit->isChecked() ? 1 : 0);
      setValue(field, u"AutoFitBehavior", rowOf(ui.oppAutoFitBehavior));
      setValue(field, u"DefaultTableBehavior", 0);
      if (!field.Columns) field.SetColumns(DefaultOppProductColumns(false));
      if (!field.Columns_MC) field.SetColumns_MC(DefaultOppProductColumns(true));
      setValue(field, u"Columns", field.Columns->GetXML());
      setValue(field, u"Columns_MC", field.Columns_MC->GetXML());
      setValue(field, u"SumText", ws(ui.oppSumText->text()));
      break;
    case ftSpecialSQL: {
      field.Caption = identifier(ui.sqlIdentifier);
      field.FormatType = static_cast<TFormatType>(rowOf(ui.sqlFormatType));
      field.FormatString = WideTrim(ws(ui.sqlFormatString->text()));
      setValue(field, u"SQL", WideTrim(storedSql));
      const int formatAs = rowOf(ui.sqlFormatAs);
      setValue(field, u"FormatAs", formatAs);
      setValue(field, u"TableFormat", rowOf(ui.sqlTableFormat));
      saveOptions(ui.sqlOptions);
      setValue(field, u"AutoFit", ui.sqlAutoFit->isChecked() ? 1 : 0);
      setValue(field, u"AutoFitBehavior", rowOf(ui.sqlAutoFitBehavior));
      setValue(field, u"DefaultTableBehavior", 0);
      setValue(field, u"ImageSource", rowOf(ui.imageSource));
      setValue(field, u"ImageType", rowOf(ui.imageType));
      if (!field.Columns) field.SetColumns(std::make_unique<TTableColumns>());
      setValue(field, u"Columns", field.Columns->GetXML());
      setValue(field, u"TextBefore", ws(ui.sqlTextBefore->text()));
      setValue(field, u"TextAfter", ws(ui.sqlTextAfter->text()));
      setValue(field, u"SpecialFormat", rowOf(ui.sqlSpecialFormat));
      setValue(field, u"PreserveFormatting", ui.sqlPreserve->isChecked() ? 1 : 0);
      saveHyperlink(ui, field, formatAs);
      break;
    }
    case ftSpecialCustom:
      field.Caption = identifier(ui.customIdentifier);
      field.Parameters.Clear();
      field.Parameters.Add(u"FieldName", field.Caption, true);
      break;
    case ftOutlookSignature:
      field.Caption = identifier(ui.outlookIdentifier);
      break;
    case ftSpecialEmailOptions:
      // Edited with the template's e-mail options; never saved from here.
      break;
  }
}

}  // namespace qdx
