#include "ui/templates/fields/customize_menu.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/dispatch.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/form_translator.h"
#include "shared/merge_field_xml.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/fields/insert_field_dialog.h"
#include "ui/templates/fields/merge_format.h"
#include "ui/templates/fields/xml_elements.h"
#include "ui/templates/fields/xml_menus.h"

namespace qdx {

namespace {

constexpr int kHelpContext = 834;
constexpr char16_t kDeclarationText[] = u"version=\"1.0\" encoding=\"utf-8\"";
// Entries the editor's menu needs; the customiser keeps them.
constexpr const char16_t* kFixedEntries[] = {u"User Default Outlook Signature",
                                             u"More QDX Fields...", u"Customize..."};

void wideBox(WideStringView text, UINT type) {
  MessageBoxW(nullptr, WideString(text).c_str(), u"", type);
}

// The declaration's text as it stands in the file: name="value" pairs.
WideString declarationText(const pugi::xml_node& node) {
  WideString text;
  for (const pugi::xml_attribute& a : node.attributes()) {
    if (!text.empty()) text += u' ';
    text += utf8ToUtf16(a.name()) + u"=\"" + utf8ToUtf16(a.value()) + u"\"";
  }
  return text;
}

void addDeclaration(pugi::xml_document& document) {
  pugi::xml_node declaration = document.prepend_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
}

pugi::xml_node nodeOf(const QListWidgetItem* item) {
  return pugi::xml_node(
      reinterpret_cast<pugi::xml_node_struct*>(item->data(Qt::UserRole).value<quintptr>()));
}

WideString nowAsDayNumber() {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", dateFromTime(localTimeNow()));
  return utf8ToUtf16(text);
}

}  // namespace

TuCustomizeMenu::TuCustomizeMenu(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("uCustomizeMenu"));
  setWindowTitle(QStringLiteral("Customize Menu"));
  setProperty("helpContext", kHelpContext);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  m_lbMenu = NewNamed<QListWidget>("lbMenu", this);
  QdxWideSetBestFonts({m_lbMenu});

  struct Button {
    const char* name;
    const char* caption;
    void (TuCustomizeMenu::*click)();
  };
  static constexpr Button kSide[] = {
      {"cmdInsertField", "Insert &Field...", &TuCustomizeMenu::cmdInsertFieldClick},
      {"cmdInsertSeparator", "Insert &Separator", &TuCustomizeMenu::cmdInsertSeparatorClick},
      {"cmdRemove", "&Remove", &TuCustomizeMenu::cmdRemoveClick},
      {"cmdMoveUp", "Move Up", &TuCustomizeMenu::cmdMoveUpClick},
      {"cmdMoveDown", "Move Down", &TuCustomizeMenu::cmdMoveDownClick},
      {"cmdFormatField", "Format Field...", &TuCustomizeMenu::cmdFormatFieldClick},
      {"cmdRestoreDefaults", "Restore Defaults", &TuCustomizeMenu::cmdRestoreDefaultsClick}};
  auto* side = new QVBoxLayout;
  for (const Button& b : kSide) {
    QPushButton* button = NewNamedButton(QString(b.caption), QString::fromLatin1(b.name));
    connect(button, &QPushButton::clicked, this, [this, click = b.click] { (this->*click)(); });
    side->addWidget(button);
  }
  side->addStretch();

  auto* done = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("cmdDone"));
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("cmdCancel"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, [this] { cmdDoneClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ConnectHelpButton(help, this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(done);
  bottom->addWidget(cancel);
  bottom->addWidget(help);

  auto* top = new QHBoxLayout;
  top->addWidget(m_lbMenu, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  TQDXTranslatorBase(this).TranslateForm();
  resize(460, 360);
}

TuCustomizeMenu::~TuCustomizeMenu() = default;

void TuCustomizeMenu::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ListFile();
  if (m_lbMenu->count() > 0) m_lbMenu->setCurrentRow(0);
}

bool TuCustomizeMenu::ValidateDocument(WideStringView fileName, WideString& message) {
  message.clear();
  try {
    if (!WideFileExists(fileName)) {
      message = TranslateFmtToWide("The file %s was not found.", {fileName});
      return false;
    }
    pugi::xml_document document;
    const TXMLParseError error = LoadXMLFile(document, pathFromWide(fileName));
    if (error.ErrorCode != 0) {
      message = TranslateFmtToWide(kMenuParseError, {fileName, error.Reason, error.ErrorCode,
                                                     error.SrcText, error.Line, error.LinePos});
      return false;
    }
    const pugi::xml_node first = document.first_child();
    if (!first) {
      message = TranslateToWide("The menu xml is invalid.");
      return false;
    }
    const bool namedXml = WideCompareText(utf8ToUtf16(first.name()), u"xml") == 0 &&
                          (first.type() == pugi::node_declaration || first.type() == pugi::node_pi);
    if (namedXml) {
      const WideString text = first.type() == pugi::node_declaration ? declarationText(first)
                                                                     : utf8ToUtf16(first.value());
      if (text.size() == 30 && WideCompareText(text, kDeclarationText) == 0) return true;
      document.remove_child(first);
    }
    addDeclaration(document);
    MoveAsideFile(fileName, u"BAK");
    SaveXMLFile(document, pathFromWide(fileName));
    return true;
  } catch (const ComError& e) {
    const WideString text = utf8ToUtf16(e.what());
    const int code = static_cast<int>(e.hr());
    message = e.source().empty()
                  ? TranslateFmtToWide(
                        "There was an unexpected error in ValidateDocument: %s (%d).", {text, code})
                  : TranslateFmtToWide(
                        "There was an unexpected error in ValidateDocument: %s (%d). Source: %s.",
                        {text, code, e.source()});
  } catch (const std::exception& e) {
    message = TranslateFmtToWide("There was an unexpected error in ValidateDocument: %s",
                                 {utf8ToUtf16(e.what())});
  }
  return false;
}

void TuCustomizeMenu::ListFile() {
  if (!WideFileExists(FileName)) return;
  WideString message;
  if (!ValidateDocument(FileName, message)) {
    wideBox(TranslateFmtToWide("The menu xml could not be loaded. %s", {message}),
            MB_OK | MB_ICONERROR);
    return;
  }
  LoadXMLFile(m_document, pathFromWide(FileName));
  m_lbMenu->clear();
  std::vector<pugi::xml_node> menus;
  for (const pugi::xpath_node& found : m_document.document_element().select_nodes(".//MENU"))
    menus.push_back(found.node());
  for (const pugi::xml_node& menu : menus)
    for (const pugi::xml_node& child : menu.children())
      if (WideUpperCase(utf8ToUtf16(child.name())) == u"DISPLAYNAME")
        insertEntry(menu, TranslateWide(mergexml::Text(child)), false);
}

void TuCustomizeMenu::insertEntry(const pugi::xml_node& menu, const WideString& caption,
                                  bool afterSelected) {
  auto* item = new QListWidgetItem(qs(caption));
  item->setData(Qt::UserRole,
                QVariant::fromValue(reinterpret_cast<quintptr>(menu.internal_object())));
  const int row =
      afterSelected && m_lbMenu->currentRow() >= 0 ? m_lbMenu->currentRow() + 1 : m_lbMenu->count();
  m_lbMenu->insertItem(row, item);
}

void TuCustomizeMenu::cmdDoneClick() {
  WriteFile();
  done(QDialog::Accepted);
}

void TuCustomizeMenu::WriteFile() {
  pugi::xml_document out;
  addDeclaration(out);
  pugi::xml_node root = out.append_child("MENUS");
  for (int i = 0; i < m_lbMenu->count(); ++i) root.append_copy(nodeOf(m_lbMenu->item(i)));
  SaveXMLFile(out, pathFromWide(FileName));
}

void TuCustomizeMenu::cmdInsertFieldClick() {
  TFrmInsertMMField dialog(this);
  dialog.UserFolder = UserID;
  dialog.SetShowAllJoins(false);
  dialog.SetMainTable(MainTable);
  dialog.AddressTable = AddressTable;
  dialog.Document = Document;
  dialog.SetAddToMenuMode();
  dialog.OnAddToMenu = [this](const TAddMenuFieldData& data) { AddMenuField(data); };
  ShowModalFix(dialog);
}

void TuCustomizeMenu::AddMenuField(const TAddMenuFieldData& data) {
  WideString code = data.FieldCode;
  if (const std::size_t at = code.find(u"<QDXMergeField"); at != WideString::npos)
    code.erase(0, at);
  pugi::xml_document field;
  if (LoadXMLText(field, code).ErrorCode != 0) {
    wideBox(TranslateToWide("Unable to add menu item. Cannot load the QDXMergeField menu data."),
            MB_OK | MB_ICONERROR);
    return;
  }
  const pugi::xml_node element = field.child("QDXMergeField");
  if (!element) {
    wideBox(TranslateToWide("Unable to add menu item. Cannot select the QDXMergeField node."),
            MB_OK | MB_ICONERROR);
    return;
  }
  pugi::xml_node root = m_document.document_element();
  if (!root) root = m_document.append_child("MENUS");
  pugi::xml_node menu = root.append_child("MENU");
  menu.append_attribute("MRUDATE") = utf16ToUtf8(nowAsDayNumber()).c_str();
  menu.append_attribute("USAGE") = 0;
  menu.append_child("DISPLAYNAME")
      .append_child(pugi::node_cdata)
      .set_value(utf16ToUtf8(data.DisplayName).c_str());
  menu.append_child("MERGEFIELDNAME")
      .append_child(pugi::node_pcdata)
      .set_value(utf16ToUtf8(data.MergeFieldName).c_str());
  menu.append_copy(element);
  insertEntry(menu, TranslateWide(data.DisplayName), true);
  m_lbMenu->setCurrentRow(m_lbMenu->currentRow() + 1);
  // The file changes now, even when the customiser is cancelled later.
  SaveXMLFile(m_document, pathFromWide(FileName));
}

void TuCustomizeMenu::cmdInsertSeparatorClick() {
  pugi::xml_node root = m_document.document_element();
  if (!root) root = m_document.append_child("MENUS");
  pugi::xml_node menu = root.append_child("MENU");
  menu.append_child("DISPLAYNAME")
      .append_child(pugi::node_pcdata)
      .set_value(utf16ToUtf8(kMenuSeparatorText).c_str());
  insertEntry(menu, TranslateWide(kMenuSeparatorText), true);
}

void TuCustomizeMenu::cmdRemoveClick() {
  const int row = m_lbMenu->currentRow();
  if (row < 0) return;
  const QString text = m_lbMenu->item(row)->text();
  for (const char16_t* fixed : kFixedEntries)
    if (text == qs(fixed)) {
      wideBox(TranslateToWide("This item cannot be removed."), MB_OK | MB_ICONERROR);
      return;
    }
  delete m_lbMenu->takeItem(row);
  if (m_lbMenu->count() > 0) m_lbMenu->setCurrentRow(std::min(row, m_lbMenu->count() - 1));
}

void TuCustomizeMenu::move(int delta) {
  const int row = m_lbMenu->currentRow();
  const int to = row + delta;
  if (row < 0 || to < 0 || to >= m_lbMenu->count()) return;
  QListWidgetItem* item = m_lbMenu->takeItem(row);
  m_lbMenu->insertItem(to, item);
  m_lbMenu->setFocus();
  m_lbMenu->setCurrentRow(to);
}

void TuCustomizeMenu::cmdMoveUpClick() {
  move(-1);
}

void TuCustomizeMenu::cmdMoveDownClick() {
  move(1);
}

void TuCustomizeMenu::cmdFormatFieldClick() {
  const QListWidgetItem* item = m_lbMenu->currentItem();
  if (!item) {
    wideBox(TranslateToWide("Please select a menu item to edit."), MB_OK);
    return;
  }
  if (item->text() == qs(kMenuSeparatorText)) {
    wideBox(TranslateToWide("You can only apply formatting to Ombrex CRM fields."), MB_OK);
    return;
  }
  pugi::xml_node field = nodeOf(item).select_node(".//QDXMergeField").node();
  if (!field) {
    wideBox(TranslateToWide("Error with menu data."), MB_OK);
    return;
  }
  TMergeFormat format(this);
  format.FormatString = utf8ToUtf16(field.attribute("formatString").value());
  int type = 0;
  format.FormatType = TryStrToInt(field.attribute("formatType").value(), type) ? type : 0;
  if (ShowModalFix(format) == QDialog::Rejected) return;
  (field.attribute("formatString") ? field.attribute("formatString")
                                   : field.append_attribute("formatString"))
      .set_value(utf16ToUtf8(format.FormatString).c_str());
  (field.attribute("formatType") ? field.attribute("formatType")
                                 : field.append_attribute("formatType"))
      .set_value(format.FormatType);
  WriteFile();
}

void TuCustomizeMenu::cmdRestoreDefaultsClick() {
  if (!OnRestoreDefaults) return;
  const WideString question =
      TranslateToWide(
          "Do you want to reset the list of fields in the 'Insert QDX Field Menu' back to the "
          "default?") +
      u"\r\r" +
      TranslateToWide(
          "Clicking Yes will affect any modifications that you may have made to the list.");
  if (WideMessageDlg(question, mtConfirmation, {mbYes, mbNo}) != mrYes) return;
  OnRestoreDefaults();
  ListFile();
}

}  // namespace qdx
