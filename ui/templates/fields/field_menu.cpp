#include "ui/templates/fields/field_menu.h"

#include <QAction>
#include <QToolButton>
#include <fstream>
#include <iterator>

#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/name_case.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/safearray.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "shared/mail_merge_const.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_exception.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/fields/customize_menu.h"
#include "ui/templates/fields/insert_field_dialog.h"
#include "ui/templates/fields/xml_elements.h"
#include "ui/templates/fields/xml_menus.h"

namespace qdx {

namespace {

constexpr int kWordMergeField = 59;
constexpr char16_t kOptionPrefix[] = u"QDXDBMenus";
constexpr char16_t kOldMenuFile[] = u"QDXDBMenus.xml";
constexpr char16_t kContactMenuFile[] = u"QDXDBMenus_CONTACT.xml";
constexpr char16_t kDefaultAddressTable[] = u"ADDRESS";
// Option names compare ignoring case, as the CRM's server database compares them: a
// main table given in lower case finds its menu.
constexpr char16_t kSelectOption[] =
    u"SELECT OPTIONVALUE FROM USEROPTIONS WHERE UPPER(NAME) = UPPER(?) AND CATEGORY = 'MailMerge' "
    u"AND "
    u"USERID = ?";
constexpr char16_t kSelectOptionRow[] =
    u"SELECT OPTIONID, NAME, CATEGORY, USERID, OPTIONVALUE, LOCKED FROM USEROPTIONS WHERE "
    u"UPPER(NAME) = UPPER(?) AND CATEGORY = 'MailMerge' AND USERID = ?";
constexpr char16_t kSelectDefault[] =
    u"SELECT DEFVALUE FROM USEROPTIONDEF WHERE UPPER(NAME) = UPPER(?) AND CATEGORY = 'MailMerge'";
constexpr char kNoDefault[] =
    "Unable to locate default XML for Insert QDX Field menu for this main table: %s";
constexpr char kMenuNotLoaded[] = "The menu xml could not be loaded. %s";
constexpr char kMenuInvalid[] =
    "The menu xml in %s is invalid. The menu will be restored to its default.";
constexpr char kBadMainTable[] =
    "The main table \"%s\" is not a valid table name: only letters, digits and underscores may "
    "be used.";
constexpr char kNoMergeField[] =
    "The menu item \"%s\" does not describe a merge field; nothing was inserted.";

// The main table names the menu file, so it is held to what a table name can be.
bool isPlainName(WideStringView name) {
  for (const WCHAR c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
          c == u'_'))
      return false;
  return true;
}

WideString optionName(WideStringView mainTable) {
  return nameUpperCase(kOptionPrefix + WideString(mainTable));
}

bool hasRow(const ado::RecordsetPtr& rs) {
  return rs && !rs->atEOF();
}

bool isEmptyValue(const Variant& value) {
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return true;
  if (value.vt == (VT_ARRAY | VT_UI1)) {
    LONG lower = 0, upper = -1;
    if (!value.parray || FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(value.parray, 1, &upper)))
      return true;
    return upper < lower;
  }
  return value.toString().empty();
}

}  // namespace

void LoadBlobFieldFromFile(ado::Field& field, WideStringView fileName) {
  std::ifstream in(pathFromWide(fileName), std::ios::binary);
  if (!in) throw EWideException(u"Cannot open file \"%s\".", {fileName});
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A database that keeps the file in a text column gets the file's text, read in the
  // encoding its declaration names, so that no character is lost on the way.
  const ado::DataTypeEnum type = field.Type();
  if (type == ado::adLongVarWChar || type == ado::adVarWChar || type == ado::adWChar ||
      type == ado::adLongVarChar || type == ado::adVarChar || type == ado::adChar ||
      type == ado::adBSTR) {
    std::string text = bytes;
    if (TXMLParseError error; !XMLFileTextAsUtf8(text, error))
      throw EWideException(u"%s", {error.Reason});
    field.putValue(Variant(utf8ToUtf16(text)));
    return;
  }
  Variant value;
  value.vt = VT_ARRAY | VT_UI1;
  value.parray =
      SafeArray::fromBytes(
          std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()))
          .detach();
  field.putValue(value);
}

TFieldMenus::TFieldMenus(QWidget* editor, std::shared_ptr<TMMDataMgr> dataMgr)
    : m_editor(editor), m_dataMgr(std::move(dataMgr)) {}

TFieldMenus::~TFieldMenus() = default;

void TFieldMenus::SetMainTable(WideStringView table) {
  if (table.empty()) return;
  if (!isPlainName(table)) {
    ShowErrorMessage(TranslateFmtToWide(kBadMainTable, {table}));
    return;
  }
  m_mainTable = table;
  m_fileName = GetMailMergeDataPath(UserID) + kOptionPrefix + u"_" + m_mainTable + u".xml";
  if (!WideFileExists(m_fileName)) LoadFieldMenuFromDatabase();
  BuildFieldMenu();
  if (WideCompareText(m_mainTable, u"LEAD") == 0 && OnToRowText) OnToRowText(u"<LEAD_EMAIL>");
}

void TFieldMenus::LoadFieldMenuFromDatabase() {
  const WideString folder = GetMailMergeDataPath(UserID);
  const WideString oldFile = folder + kOldMenuFile;
  if (WideFileExists(oldFile)) {
    const WideString contactFile = folder + kContactMenuFile;
    if (WideFileExists(contactFile)) {
      std::error_code ec;
      std::filesystem::remove(pathFromWide(oldFile), ec);
    } else if (MoveFileW(oldFile.c_str(), contactFile.c_str())) {
      SaveFieldMenuToDatabase(contactFile, u"CONTACT");
      if (m_mainTable == u"CONTACT") return;
    }
  }
  m_dataMgr->DoQuery(kSelectOption, {optionName(m_mainTable), UserID});
  const ado::RecordsetPtr& rs = m_dataMgr->ADOQuery().Recordset();
  if (!hasRow(rs)) return RestoreDefaultFieldMenu();
  SaveBlobFieldToFile(rs->field(u"OPTIONVALUE"), m_fileName);
  pugi::xml_document document;
  if (LoadXMLFile(document, pathFromWide(m_fileName)).ErrorCode != 0) RestoreDefaultFieldMenu();
}

void TFieldMenus::RestoreDefaultFieldMenu() {
  m_dataMgr->DoQuery(kSelectDefault, {optionName(m_mainTable)});
  const ado::RecordsetPtr& rs = m_dataMgr->ADOQuery().Recordset();
  if (!hasRow(rs) || isEmptyValue(rs->field(u"DEFVALUE").Value())) {
    ShowErrorMessage(TranslateFmtToWide(kNoDefault, {m_mainTable}));
    return;
  }
  SaveBlobFieldToFile(rs->field(u"DEFVALUE"), m_fileName);
  WideString message;
  if (TuCustomizeMenu::ValidateDocument(m_fileName, message))
    SaveFieldMenuToDatabase(m_fileName, m_mainTable);
  else
    ShowErrorMessage(TranslateFmtToWide(kMenuNotLoaded, {message}));
}

void TFieldMenus::SaveFieldMenuToDatabase(WideStringView fileName, WideStringView mainTable) {
  pugi::xml_document document;
  if (LoadXMLFile(document, pathFromWide(fileName)).ErrorCode != 0) return;
  const WideString name = kOptionPrefix + WideString(mainTable);
  m_dataMgr->DoQuery(kSelectOptionRow, {optionName(mainTable), UserID});
  const ado::RecordsetPtr& rs = m_dataMgr->ADOQuery().Recordset();
  if (!rs) return;
  if (rs->atEOF()) {
    rs->AddNew();
    rs->field(u"OPTIONID").putValue(Variant(WideRemoveChars(NewGUIDText(), u"{}-")));
    rs->field(u"NAME").putValue(Variant(name));
    rs->field(u"CATEGORY").putValue(Variant(u"MailMerge"));
    rs->field(u"USERID").putValue(Variant(UserID));
    rs->field(u"LOCKED").putValue(Variant(u"F"));
    LoadBlobFieldFromFile(rs->field(u"OPTIONVALUE"), fileName);
    rs->Update();
    m_dataMgr->InsertExecute();
  } else {
    LoadBlobFieldFromFile(rs->field(u"OPTIONVALUE"), fileName);
    rs->Update();
    m_dataMgr->UpdateExecute();
  }
}

void TFieldMenus::BuildFieldMenu() {
  buildFieldMenu(false);
}

void TFieldMenus::buildFieldMenu(bool restored) {
  if (!m_menu) m_menu = std::make_unique<TXMLMenus>(m_editor);
  m_menu->OnMenuClick = [this](TXMLMenuItem& item) { InsertMenuField(item); };
  try {
    m_menu->SetFileName(m_fileName);
  } catch (const EXMLParseException&) {
    m_menu->ClearItems();
    // A default that does not parse either is not restored again: the menu then
    // offers its fixed entries only.
    if (!restored) {
      const WideString text = TranslateFmtToWide(kMenuInvalid, {m_fileName});
      MessageBoxW(nullptr, text.c_str(), u"", MB_OK | MB_ICONERROR);
      MoveAsideFile(m_fileName, u"INVALID");
      RestoreDefaultFieldMenu();
      buildFieldMenu(true);
      return;
    }
  }
  appendFixedEntries();
  if (cmdInsertQdxField) cmdInsertQdxField->setMenu(m_menu.get());
}

void TFieldMenus::appendFixedEntries() {
  m_menu->addSeparator()->setData(-1);
  QAction* more = NewMenuItem(m_menu.get(), "cmdMoreQdxFields", tx("More QDX Fields..."));
  more->setData(-1);
  QObject::connect(more, &QAction::triggered, m_menu.get(), [this] { ShowInsertFieldDialog(); });
  QAction* customize = NewMenuItem(m_menu.get(), "cmdCustomizeMenu", tx("Customize..."));
  customize->setData(-1);
  QObject::connect(customize, &QAction::triggered, m_menu.get(), [this] { cmdCustomizeClick(); });
}

void TFieldMenus::InsertMenuField(TXMLMenuItem& item) {
  std::size_t index = item.NodeNames.size();
  for (std::size_t i = 0; i < item.NodeNames.size(); ++i)
    if (WideCompareText(item.NodeNames[i], u"QDXMergeField") == 0) {
      index = i;
      break;
    }
  if (index == item.NodeNames.size()) {
    ShowErrorMessage(TranslateFmtToWide(kNoMergeField, {ws(item.text())}));
    return;
  }
  if (!Document) return;
  const WideString text = item.MergeFieldName + u"\r" + item.NodeXML[index];
  const LateBound document(Document);
  const Variant range = document.object(u"Application").object(u"Selection").get(u"Range");
  document.object(u"Fields").call(u"Add",
                                  {range, Variant(kWordMergeField), Variant(text), Variant(false)});
}

WideString TFieldMenus::addressTable() {
  m_dataMgr->DoQuery(kSelectAddressTable, {m_mainTable});
  const ado::RecordsetPtr& rs = m_dataMgr->ADOQuery().Recordset();
  if (!hasRow(rs)) return kDefaultAddressTable;
  return rs->field(0L).Value().toString();
}

void TFieldMenus::ShowInsertFieldDialog() {
  if (!m_insertDialog) {
    const WideString address = addressTable();
    m_insertDialog = std::make_unique<TFrmInsertMMField>(m_editor);
    m_insertDialog->UserFolder = UserID;
    m_insertDialog->SetShowAllJoins(false);
    m_insertDialog->SetMainTable(m_mainTable);
    m_insertDialog->AddressTable = address;
    m_insertDialog->Document = Document;
    m_insertDialog->SetInsertMode();
    m_insertDialog->OnAddToMenu = nullptr;
  }
  m_insertDialog->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  m_insertDialog->setSizeGripEnabled(true);
  m_insertDialog->setModal(false);
  m_insertDialog->show();
}

void TFieldMenus::FreeInsertFieldDialog() {
  m_insertDialog.reset();
}

void TFieldMenus::cmdCustomizeClick() {
  const WideString address = addressTable();
  TuCustomizeMenu customizer(m_editor);
  customizer.UserID = UserID;
  customizer.FileName = m_fileName;
  customizer.MainTable = m_mainTable;
  customizer.AddressTable = address;
  customizer.OnRestoreDefaults = [this] { RestoreDefaultFieldMenu(); };
  customizer.Document = Document;
  if (ShowModalFix(customizer) == QDialog::Accepted) {
    SaveFieldMenuToDatabase(m_fileName, m_mainTable);
    BuildFieldMenu();
  }
}

}  // namespace qdx
