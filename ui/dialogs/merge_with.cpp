#include "ui/dialogs/merge_with.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <optional>

#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "shared/group_info.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/count.h"
#include "ui/dialogs/lookup.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/messages.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

// A radio button of an exclusive group unchecked: Qt keeps one checked otherwise.
void uncheck(QRadioButton* button) {
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

WideString nothing() {
  return {};
}

}  // namespace

int MergeWithOfLookupTable(WideStringView tableText) {
  const WideString table = WideUpperCase(tableText);
  if (table == u"ACCOUNT") return 3;
  if (table == u"OPPORTUNITY") return 4;
  return 6;
}

WideString CurrentRecordCaption(WideStringView type, WideStringView name) {
  return TranslateFmtToWide(merge_with_msg::kCurrentRecord,
                            {MakeInitialCapital(TranslateWide(type)), name});
}

WideString CurrentGroupCaption(WideStringView type, WideStringView name) {
  return TranslateFmtToWide(merge_with_msg::kCurrentGroup,
                            {MakeInitialCapital(TranslateWide(type)), TranslateWide(name)});
}

TMergeWithBox::TMergeWithBox(const QString& currentGroupCaption)
    : QGroupBox(QStringLiteral("Merge With")),
      CurrentRecordID(nothing),
      CurrentGroupID(nothing),
      Data([] { return TMergeWithData{}; }) {
  setObjectName(QStringLiteral("GroupBoxMergeWith"));
  m_grid = new QGridLayout(this);
  auto radio = [](const char* name, const QString& caption, int tag) {
    auto* button = NewRadioButton(name, caption);
    button->setProperty("tag", tag);
    return button;
  };
  m_currentRecord = radio("RadioButtonCurrentContact",
                          QStringLiteral("Current Contact (No contact)"), chCurrentRecord);
  m_currentGroup = radio("RadioButtonCurrentGroup", currentGroupCaption, chCurrentGroup);
  m_specificGroup =
      radio("RadioButtonSpecificGroup", QStringLiteral("Specific Group"), chSpecificGroup);
  m_specific = radio("RadioButtonSpecific", QStringLiteral("Specific"), chSpecific);
  m_groups = NewNamed<QComboBox>("ComboBoxSpecificGroup");
  m_groups->setMinimumWidth(300);
  m_lookupTables = NewNamed<QComboBox>("ComboBoxLookupTable");
  m_extEntity = NewButtonEdit("EditExtEntity", gtLookup);
  m_extEntity->setReadOnly(true);
  m_extEntity->installEventFilter(this);
  m_count = NewNamedButton(QStringLiteral("Co&unt..."), QStringLiteral("BTN_COUNT"));
  m_grid->addWidget(m_currentRecord, 0, 0, 1, 3);
  m_grid->addWidget(m_currentGroup, 1, 0, 1, 3);
  m_grid->addWidget(m_specificGroup, 2, 0);
  m_grid->addWidget(m_groups, 2, 1, 1, 2);
  m_grid->addWidget(m_specific, 3, 0);
  m_grid->addWidget(m_lookupTables, 3, 1);
  m_grid->addWidget(m_extEntity, 3, 2);
  m_grid->addWidget(m_count, 4, 2, Qt::AlignRight);
  m_grid->setColumnStretch(2, 1);

  for (QRadioButton* button : {m_currentRecord, m_currentGroup, m_specificGroup, m_specific})
    connect(button, &QRadioButton::clicked, this,
            [this, button] { HandleMergeWithRadioGroupChange(button); });
  connect(m_groups, &QComboBox::activated, this, [this] { ComboBoxSpecificGroupChange(); });
  connect(m_lookupTables, &QComboBox::activated, this, [this] { ComboBoxLookupTableChange(); });
  m_extEntity->OnButtonClick = [this](TButtonEdit*) { EditExtEntityButtonClick(); };
  connect(m_extEntity, &QLineEdit::textChanged, this, [this] { EditExtEntityChange(); });
  connect(m_count, &QPushButton::clicked, this, [this] { BTN_COUNTClick(); });
}

TMergeWithBox::~TMergeWithBox() = default;

void TMergeWithBox::AddOption(QWidget* control) {
  m_grid->addWidget(control, 4, 0, 1, 2);
}

void TMergeWithBox::ShowCurrentRecord(WideStringView type, WideStringView name) {
  m_currentRecord->setText(qs(CurrentRecordCaption(type, name)));
}

void TMergeWithBox::ShowCurrentGroup(WideStringView type, WideStringView name) {
  m_currentGroup->setText(qs(CurrentGroupCaption(type, name)));
}

// --- The choice ----------------------------------------------------------------------------

int TMergeWithBox::CheckedChoice() const {
  for (QRadioButton* button : {m_currentRecord, m_currentGroup, m_specificGroup, m_specific})
    if (button->isChecked()) return button->property("tag").toInt();
  return -1;
}

WideString TMergeWithBox::ChoiceGroupID() const {
  if (m_mergeWith == 1) return CurrentGroupID();
  if (m_mergeWith == 2) return ChosenGroupID();
  return {};
}

WideString TMergeWithBox::ChosenGroupID() const {
  if (m_groups->currentIndex() < 0) return {};
  return ws(m_groups->currentData().toString());
}

WideString TMergeWithBox::ChosenGroupText() const {
  return ws(m_groups->currentText());
}

WideString TMergeWithBox::ChosenLookupText() const {
  return ws(m_lookupTables->currentText());
}

const TLookupInfo* TMergeWithBox::ChosenLookupInfo() const {
  const int index = m_lookupTables->currentIndex();
  if (index < 0 || index >= static_cast<int>(m_lookupInfos.size())) return nullptr;
  return m_lookupInfos[static_cast<size_t>(index)].get();
}

int TMergeWithBox::LookupTableCode() const {
  // The table's own name, so that a translated display name keeps its code.
  if (const TLookupInfo* info = ChosenLookupInfo())
    return MergeWithOfLookupTable(info->GetTableDBName());
  return MergeWithOfLookupTable(ChosenLookupText());
}

void TMergeWithBox::SetExtEntity(WideStringView id, WideStringView name) {
  m_extEntityID = WideString(id);
  m_extEntityName = WideString(name);
  m_extEntity->setText(qs(m_extEntityName));
  m_count->setEnabled(!m_extEntityID.empty());
}

bool TMergeWithBox::SelectLookupEntry(WideStringView text) {
  const int index = m_lookupTables->findText(qs(text), Qt::MatchFixedString);
  if (index < 0) return false;
  m_lookupTables->setCurrentIndex(index);
  if (m_specific->isChecked()) m_mergeWith = LookupTableCode();
  return true;
}

// --- Lists ---------------------------------------------------------------------------------

void TMergeWithBox::SetLookupTables(std::vector<std::unique_ptr<TLookupInfo>> tables) {
  m_lookupTables->clear();
  m_lookupInfos = std::move(tables);
  m_extEntity->clear();
  for (const auto& info : m_lookupInfos)
    m_lookupTables->addItem(qs(TranslateWide(info->GetTableDisplayName())));
  if (m_lookupInfos.empty()) {
    DisableControlsEditing({m_specific, m_lookupTables, m_extEntity});
    return;
  }
  m_lookupTables->setCurrentIndex(0);
  EnableControlEditing(m_specific, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (m_specific->isChecked()) {
    EnableControlEditing(m_lookupTables, EditMode::ReadWrite, ReadOnlyLook::Plain);
    EnableControlEditing(m_extEntity, EditMode::ReadOnly, ReadOnlyLook::Plain);
  }
}

void TMergeWithBox::SetSpecificGroups(const TGroupEntries& groups) {
  m_groups->clear();
  for (const TGroupEntry& group : groups)
    m_groups->addItem(qs(group.Text), QString::fromStdString(group.PluginID));
  if (groups.empty()) {
    DisableControlsEditing({m_groups, m_specificGroup});
    uncheck(m_specificGroup);
    return;
  }
  m_groups->setCurrentIndex(0);
  EnableControlEditing(m_specificGroup, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (m_specificGroup->isChecked()) ComboBoxSpecificGroupChange();
}

void TMergeWithBox::ClearSpecificGroups() {
  m_groups->clear();
}

// --- Enabling ------------------------------------------------------------------------------

void TMergeWithBox::DisableAll() {
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    DisableControlEditing(control);
}

void TMergeWithBox::EnableChoices(bool specificAllowed) {
  for (QRadioButton* button : {m_currentRecord, m_currentGroup, m_specificGroup, m_specific}) {
    if (button == m_currentRecord && CurrentRecordID().empty()) continue;
    if (button == m_currentGroup && CurrentGroupID().empty()) continue;
    if (button == m_specific && !specificAllowed) continue;
    EnableControlEditing(button, EditMode::ReadWrite, ReadOnlyLook::Plain);
  }
}

void TMergeWithBox::AllowCurrentChoices(bool record, bool group) {
  for (auto [button, allowed] :
       {std::pair{m_currentRecord, record}, std::pair{m_currentGroup, group}}) {
    if (allowed) {
      EnableControlEditing(button, EditMode::ReadWrite, ReadOnlyLook::Plain);
    } else {
      uncheck(button);
      DisableControlEditing(button);
    }
  }
}

void TMergeWithBox::CheckFirstEnabled() {
  for (QRadioButton* button : {m_currentRecord, m_currentGroup, m_specificGroup, m_specific})
    if (button->isEnabled()) {
      CheckAndClick(button);
      return;
    }
}

// --- Handlers ------------------------------------------------------------------------------

bool TMergeWithBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_extEntity && event->type() == QEvent::MouseButtonDblClick &&
      m_extEntity->isEnabled()) {
    EditExtEntityButtonClick();
    return true;
  }
  return QGroupBox::eventFilter(watched, event);
}

void TMergeWithBox::ChoiceChanged() {
  if (OnChoiceChanged) OnChoiceChanged();
}

void TMergeWithBox::HandleMergeWithRadioGroupChange(QRadioButton* button) {
  if (!button->isEnabled()) return;
  switch (button->property("tag").toInt()) {
    case chCurrentRecord:
      DisableControlsEditing({m_groups, m_lookupTables, m_extEntity});
      m_mergeWith = 0;
      m_count->setEnabled(!CurrentRecordID().empty());
      break;
    case chCurrentGroup:
      DisableControlsEditing({m_groups, m_lookupTables, m_extEntity});
      m_mergeWith = 1;
      m_count->setEnabled(!CurrentGroupID().empty());
      break;
    case chSpecificGroup:
      DisableControlsEditing({m_lookupTables, m_extEntity});
      EnableControlEditing(m_groups, EditMode::ReadWrite, ReadOnlyLook::Plain);
      m_mergeWith = 2;
      m_count->setEnabled(m_groups->currentIndex() >= 0);
      break;
    case chSpecific:
      DisableControlEditing(m_groups);
      EnableControlEditing(m_lookupTables, EditMode::ReadWrite, ReadOnlyLook::Plain);
      // The name shown is only ever the one the lookup chose.
      EnableControlEditing(m_extEntity, EditMode::ReadOnly, ReadOnlyLook::Plain);
      // The chosen table starts afresh, so that the window can preset the host's own
      // record of it (the single-document mode ticks "Specific" for that).
      if (m_lookupTables->currentIndex() >= 0) {
        if (RestartLookupOnSpecific)
          RestartLookup();
        else
          m_mergeWith = LookupTableCode();
      }
      m_count->setEnabled(!m_extEntityID.empty());
      break;
    default:
      return;
  }
  ChoiceChanged();
}

void TMergeWithBox::CheckAndClick(QRadioButton* button) {
  button->setChecked(true);
  HandleMergeWithRadioGroupChange(button);
}

void TMergeWithBox::RefreshChoice() {
  for (QRadioButton* button : {m_currentRecord, m_currentGroup, m_specificGroup, m_specific})
    if (button->isChecked()) {
      HandleMergeWithRadioGroupChange(button);
      return;
    }
}

void TMergeWithBox::ComboBoxSpecificGroupChange() {
  m_count->setEnabled(m_groups->currentIndex() >= 0);
  ChoiceChanged();
}

void TMergeWithBox::RestartLookup() {
  m_extEntityID.clear();
  m_extEntityName.clear();
  m_extEntity->clear();
  m_count->setEnabled(false);
  m_mergeWith = LookupTableCode();
  if (OnLookupTableChosen) OnLookupTableChosen(m_mergeWith);
}

void TMergeWithBox::ComboBoxLookupTableChange() {
  RestartLookup();
  ChoiceChanged();
}

void TMergeWithBox::EditExtEntityButtonClick() {
  const TLookupInfo* info = ChosenLookupInfo();
  if (!info) return;
  try {
    const TMergeWithData data = Data();
    TFormLookup lookup;
    lookup.SetLookupInfo(*info);
    lookup.SetTransportType(data.TransportType);
    lookup.SetConnectionString(data.ConnectionString);
    lookup.Cookies = data.Cookies;
    lookup.Password = data.Password;
    lookup.UserID = data.UserID;
    if (ShowModalFix(lookup) == mrOk) SetExtEntity(lookup.SelectedID(), lookup.SelectedName());
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
  m_extEntity->setFocus();
}

void TMergeWithBox::EditExtEntityChange() {
  m_count->setEnabled(!m_extEntityID.empty());
}

// --- Records and the count -----------------------------------------------------------------

WideString TMergeWithBox::FirstRecordID() {
  return FirstRecordID(Data());
}

WideString TMergeWithBox::FirstRecordID(const TMergeWithData& data) {
  WideString id;
  switch (m_mergeWith) {
    case 0:
      return CurrentRecordID();
    case 1:
    case 2:
      FirstGroupRecord(data, ChoiceGroupID(), id);
      return id;
    case 3:
    case 4:
    case 6:
      if (!m_extEntityID.empty()) FirstRelatedRecord(data, m_extEntityID, id);
      return id;
    default:
      return {};
  }
}

bool TMergeWithBox::FirstGroupRecord(const TMergeWithData& data, WideStringView groupID,
                                     WideString& id) {
  id.clear();
  if (groupID.empty()) return false;
  TGroupInfo group;
  if (!RequestGroupInfo(data.Sinks, data.UserID, data.DatabaseKind, groupID, true, group))
    return false;
  try {
    id = FirstGroupRecordID(*data.NewDataMgr(), data.MainTable, group);
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
  return true;
}

bool TMergeWithBox::FirstRelatedRecord(const TMergeWithData& data, WideStringView recordID,
                                       WideString& id) {
  id.clear();
  const TLookupInfo* info = ChosenLookupInfo();
  if (!info) return false;
  try {
    auto manager = data.NewDataMgr();
    const ado::RecordsetPtr rs =
        DataMgrRunner(*manager)(EntityIDQuery(info->GetEntityIDSQL(), recordID));
    if (!HasRows(rs)) return false;
    rs->MoveFirst();
    id = GetFieldAsWide(rs->field(0L));
    return true;
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateToWide(merge_with_msg::kLookupDataError) + ExceptionMessageText(E));
    return false;
  }
}

void TMergeWithBox::BTN_COUNTClick() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    const TMergeWithBox* box;
    ~Restore() {
      if (box->HideProgress) box->HideProgress();
      QGuiApplication::restoreOverrideCursor();
    }
  } restore{this};
  try {
    const TMergeWithData data = Data();
    if (FirstRecordID(data).empty()) {
      ShowErrorMessage(
          TranslateFmtToWide(data.NoRecordsToCount, {data.MainTable.EntityNamePlural}));
      return;
    }
    // Over HTTP the count dialog shows its own state while it waits.
    if (data.TransportType != ttHTTP && ShowProgress)
      ShowProgress(qs(TranslateToWide(ui_msg::kCalculatingCount)));
    TFormCount count;
    count.setParent(window(), count.windowFlags());
    count.Cookies = data.Cookies;
    switch (m_mergeWith) {
      case 0:
        count.RecordID = CurrentRecordID();
        break;
      case 1:
      case 2:
        count.RecordID = ChoiceGroupID();
        if (count.RecordID.empty()) {
          ShowErrorMessage(TranslateToWide(ui_msg::kCountNoGroupID));
          return;
        }
        if (!CountGroup(data, count)) return;
        break;
      case 3:
      case 4:
      case 6:
        count.RecordID = m_extEntityID;
        if (const TLookupInfo* info = ChosenLookupInfo()) count.SetLookupInfo(*info);
        break;
      default:
        break;
    }
    count.SetMainTable(data.MainTable);
    count.SetTransportType(data.TransportType);
    count.SetConnectionString(data.ConnectionString);
    count.Password = data.Password;
    count.SetUserID(data.UserID);
    count.SetExcludeDoNotSolicit(data.ExcludeDoNotSolicit);
    count.SetMergeWith(m_mergeWith);
    count.SetDeliveryKind(data.DeliveryKind);
    count.SetShowMissing(data.DeliveryKind < 2);
    ShowModalFix(count);
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

bool TMergeWithBox::CountGroup(const TMergeWithData& data, TFormCount& count) {
  const std::optional<EventAnswers> answers =
      RequestGroupAnswers(data.Sinks, count.RecordID, true, merge_with_msg::kCountDisconnected);
  if (!answers) return false;
  auto manager = data.NewDataMgr();
  TGroupInfo group;
  try {
    FillGroupInfo(*answers, count.RecordID, data.UserID, data.DatabaseKind, group);
    count.SetGroupSQL(group.GetContactsSQL());
    SizeGroupParameters(group.Parameters(), DataMgrRunner(*manager));
    count.SetGroupInfo(group);
  } catch (const std::exception&) {
    // The count goes on with what could be read; its own queries report the rest.
  }
  // A total that cannot be read still shows the dialog, whose own counts tell more.
  const auto total = [&]() -> std::optional<long> {
    try {
      manager->DoGroupQuery(GroupCountSQL(data.MainTable, group), &group);
      const ado::RecordsetPtr& rs = manager->ADOQuery().Recordset();
      if (!HasRows(rs)) return std::nullopt;
      rs->MoveFirst();
      return static_cast<long>(rs->field(0L).Value().toInt32());
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }();
  count.SetTotalCount(total.value_or(0));
  if (!total) ShowErrorMessage(TranslateToWide(ui_msg::kCountFailed));
  return true;
}

}  // namespace qdx
