#include "shared/activities_transfer.h"

#include <vector>

#include "platform/ado/connection.h"
#include "platform/base/code_page.h"
#include "shared/activity_record.h"

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

namespace {

constexpr char kActivityTable[] = "ACTIVITY";
constexpr char kUserActivityTable[] = "USER_ACTIVITY";

// The new keys of count ACTIVITY rows, in the order the procedure hands them out.
std::vector<std::string> newActivityKeys(ado::Connection& connection, int count) {
  std::vector<std::string> keys = NewKeys(connection, kActivityTable, count);
  if (static_cast<int>(keys.size()) < count)
    throw ETransferError("The key procedure handed out " + std::to_string(keys.size()) +
                         " ACTIVITY keys for " + std::to_string(count) + " entities.");
  return keys;
}

void fillActivityRow(TActivityRecord& row, const TActivity& a) {
  row.Type = a.Type_;
  row.ProjectID = a.ProjectID;
  row.Priority = a.Priority;
  row.Category = a.Category;
  row.StartDate = a.StartDate;
  row.Duration = a.Duration;
  row.Description = a.Description;
  row.Alarm = a.Alarm;
  row.AlarmTime = a.AlarmTime;
  row.ActivityBasedOn = wideToAnsi(a.ActivityBasedOn);
  row.ProcessID = a.ProcessID;
  row.ProcessNode = a.ProcessNode;
  row.Recurring = a.Recurring;
  row.RecurIterations = a.RecurIterations;
  row.RecurPeriod = a.RecurPeriod;
  row.RecurPeriodSpec = a.RecurPeriodSpec;
  row.RecurSkip = a.RecurSkip;
  row.Timeless = a.Timeless;
  row.Rollover = a.Rollover;
  row.UserID = a.UserID;
  row.OriginalDate = a.OriginalDate;
  row.CreateDate = a.CreateDate;
  row.CreateUser = wideToAnsi(a.CreateUser);
  row.ModifyDate = a.ModifyDate;
  row.ModifyUser = wideToAnsi(a.ModifyUser);
  row.Notes = a.Notes;
  row.LongNotes = a.LongNotes.lines();
  row.Attachment = a.Attachment;
  row.ForeignID1 = a.ForeignID1;
  row.ForeignID2 = a.ForeignID2;
  row.ForeignID3 = a.ForeignID3;
  row.ForeignID4 = a.ForeignID4;
}

template <class T>
std::vector<vcl::TPropInfo> payloadProperties() {
  using P = TActivitiesPayload;
  auto wide = [](const char* name, WideString P::*member) {
    return prop::wideString(name, payloadField<T>(member));
  };
  return {objectProperty<T>("Activities",
                            [](T& o) -> vcl::TPersistent& { return o.Payload.Activities; }),
          wide("BaseKeyCode", &P::BaseKeyCode),
          wide("EntityMainTable", &P::EntityMainTable),
          wide("KeyGenSiteCode", &P::KeyGenSiteCode),
          prop::boolean("Remote", payloadField<T>(&P::Remote), false),
          wide("UserID", &P::UserID)};
}

}  // namespace

// ---- payload

const TClassInfo& TActivityEntity::staticClass() {
  using E = TActivityEntity;
  static const TClassInfo info(
      "TActivityEntity", &vcl::TCollectionItem::staticClass(), vcl::createInstance<E>,
      {prop::string("AccountID", prop::field(&E::AccountID)),
       prop::wideString("AccountCompany", prop::field(&E::AccountCompany)),
       prop::string("EntityID", prop::field(&E::EntityID)),
       prop::wideString("EntityName", prop::field(&E::EntityName)),
       prop::string("OpportunityID", prop::field(&E::OpportunityID)),
       prop::wideString("OpportunityName", prop::field(&E::OpportunityName)),
       prop::wideString("PhoneNumber", prop::field(&E::PhoneNumber))});
  return info;
}

void TActivityEntity::assign(const vcl::TPersistent& source) {
  if (auto* e = dynamic_cast<const TActivityEntity*>(&source)) {
    AccountID = e->AccountID;
    AccountCompany = e->AccountCompany;
    EntityID = e->EntityID;
    EntityName = e->EntityName;
    OpportunityID = e->OpportunityID;
    OpportunityName = e->OpportunityName;
    PhoneNumber = e->PhoneNumber;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const TClassInfo& TActivityEntities::staticClass() {
  static const TClassInfo info("TActivityEntities", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TActivityEntities>);
  return info;
}

const TClassInfo& TActivity::staticClass() {
  using A = TActivity;
  using B = TBatchItem;
  static const TClassInfo info(
      "TActivity", &TBatchItem::staticClass(), vcl::createInstance<A>,
      {prop::wideString("ActivityBasedOn", prop::field(&A::ActivityBasedOn)),
       prop::boolean("Alarm", prop::field(&A::Alarm)),
       prop::dateTime("AlarmTime", prop::field(&A::AlarmTime)),
       prop::boolean("Attachment", prop::field(&A::Attachment)),
       prop::wideString("Category", prop::field(&A::Category)),
       prop::boolean("Committed", prop::field(&B::Committed), false),
       prop::object("Entities", &A::Entities),
       prop::dateTime("CreateDate", prop::field(&A::CreateDate)),
       prop::wideString("CreateUser", prop::field(&A::CreateUser)),
       prop::wideString("Description", prop::field(&A::Description)),
       prop::integer("Duration", prop::field(&A::Duration)),
       prop::integer("ErrorCode", prop::field(&B::ErrorCode), 0),
       prop::wideString("ErrorMessage", prop::field(&B::ErrorMessage)),
       prop::wideString("ErrorSource", prop::field(&B::ErrorSource)),
       prop::wideString("ForeignID1", prop::field(&A::ForeignID1)),
       prop::wideString("ForeignID2", prop::field(&A::ForeignID2)),
       prop::wideString("ForeignID3", prop::field(&A::ForeignID3)),
       prop::wideString("ForeignID4", prop::field(&A::ForeignID4)),
       prop::object("LongNotes", &A::LongNotes),
       prop::dateTime("ModifyDate", prop::field(&A::ModifyDate)),
       prop::wideString("ModifyUser", prop::field(&A::ModifyUser)),
       prop::wideString("Notes", prop::field(&A::Notes)),
       prop::dateTime("OriginalDate", prop::field(&A::OriginalDate)),
       prop::wideString("Priority", prop::field(&A::Priority)),
       prop::string("ProcessID", prop::field(&A::ProcessID)),
       prop::wideString("ProcessNode", prop::field(&A::ProcessNode)),
       prop::string("ProjectID", prop::field(&A::ProjectID)),
       prop::integer("RecurIterations", prop::field(&A::RecurIterations)),
       prop::integer("RecurPeriod", prop::field(&A::RecurPeriod)),
       prop::integer("RecurPeriodSpec", prop::field(&A::RecurPeriodSpec)),
       prop::boolean("Recurring", prop::field(&A::Recurring)),
       prop::wideString("RecurSkip", prop::field(&A::RecurSkip)),
       prop::boolean("RolledBack", prop::field(&B::RolledBack), false),
       prop::boolean("Rollover", prop::field(&A::Rollover)),
       prop::dateTime("StartDate", prop::field(&A::StartDate)),
       prop::boolean("Timeless", prop::field(&A::Timeless)),
       prop::integer("Type_", prop::field(&A::Type_)),
       prop::object("UpdateBatchErrors", &B::UpdateBatchErrors),
       prop::string("UserID", prop::field(&A::UserID))});
  return info;
}

void TActivity::assign(const vcl::TPersistent& source) {
  auto* a = dynamic_cast<const TActivity*>(&source);
  if (!a) {
    TBatchItem::assign(source);
    return;
  }
  ActivityBasedOn = a->ActivityBasedOn;
  Alarm = a->Alarm;
  AlarmTime = a->AlarmTime;
  Attachment = a->Attachment;
  Category = a->Category;
  Entities.assign(a->Entities);
  CreateDate = a->CreateDate;
  CreateUser = a->CreateUser;
  Description = a->Description;
  Duration = a->Duration;
  ForeignID1 = a->ForeignID1;
  ForeignID2 = a->ForeignID2;
  ForeignID3 = a->ForeignID3;
  ForeignID4 = a->ForeignID4;
  LongNotes.assign(a->LongNotes);
  ModifyDate = a->ModifyDate;
  ModifyUser = a->ModifyUser;
  Notes = a->Notes;
  OriginalDate = a->OriginalDate;
  Priority = a->Priority;
  ProcessID = a->ProcessID;
  ProcessNode = a->ProcessNode;
  ProjectID = a->ProjectID;
  RecurIterations = a->RecurIterations;
  RecurPeriod = a->RecurPeriod;
  RecurPeriodSpec = a->RecurPeriodSpec;
  Recurring = a->Recurring;
  RecurSkip = a->RecurSkip;
  Rollover = a->Rollover;
  StartDate = a->StartDate;
  Timeless = a->Timeless;
  Type_ = a->Type_;
  UserID = a->UserID;
  assignResults(*a);
}

const TClassInfo& TActivities::staticClass() {
  static const TClassInfo info("TActivities", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TActivities>);
  return info;
}

void TActivitiesPayload::assign(const TActivitiesPayload& source) {
  Activities.assign(source.Activities);
  BaseKeyCode = source.BaseKeyCode;
  EntityMainTable = source.EntityMainTable;
  KeyGenSiteCode = source.KeyGenSiteCode;
  Remote = source.Remote;
  UserID = source.UserID;
}

// ---- transfers

QDX_PAYLOAD_TRANSFER(THTTPActivitiesTransfer, TCustomHTTPTransfer,
                     payloadProperties<THTTPActivitiesTransfer>())
QDX_PAYLOAD_TRANSFER(TNativeActivitiesTransfer, TCustomNativeTransfer,
                     payloadProperties<TNativeActivitiesTransfer>())

void TNativeActivitiesTransfer::DoWork(ado::Connection& connection) {
  InsertActivities(Payload.Activities, connection, Payload.EntityMainTable);
}

void InsertActivities(TActivities& activities, ado::Connection& connection,
                      const std::u16string& entityTable, const TWriteClaim& claim) {
  if (activities.count() == 0) return;
  const auto self = connection.shared_from_this();
  for (int i = 0; i < activities.count(); ++i) {
    TActivity& activity = activities.GetItem(i);
    const std::vector<std::string> keys = newActivityKeys(connection, activity.Entities.count());

    ado::RecordsetPtr rows = EmptyBatchRecordset(self, kActivityTable);
    TActivityRecord row;
    for (int e = 0; e < activity.Entities.count(); ++e) {
      const TActivityEntity& entity = activity.Entities.GetItem(e);
      fillActivityRow(row, activity);
      row.ActivityID = keys[static_cast<std::size_t>(e)];
      row.AccountID = entity.AccountID;
      row.AccountName = entity.AccountCompany;
      row.EntityID = entity.EntityID;
      row.EntityName = entity.EntityName;
      row.OpportunityID = entity.OpportunityID;
      row.OpportunityName = entity.OpportunityName;
      row.PhoneNumber = entity.PhoneNumber;
      row.EntityTable = wideToAnsi(entityTable);
      row.AddToRecordset(*rows);
      row.Clear();
    }

    // The user's rows belong to the activity: they go out in its transaction, so a
    // failure there undoes the activity and is reported on it.
    RunInItemTransaction(connection, activity, [&] {
      if (claim && !claim(connection, i)) return;
      SendBatch(connection, *rows);
      ado::RecordsetPtr userRows = EmptyBatchRecordset(self, kUserActivityTable);
      TUserActivityRecord userRow;
      for (std::size_t k = 0; k < static_cast<std::size_t>(activity.Entities.count()); ++k) {
        userRow.ActivityID = keys[k];
        userRow.Confirmed = 0;
        userRow.UserID = activity.UserID;
        userRow.AddToRecordset(*userRows);
        userRow.Clear();
      }
      SendBatch(connection, *userRows);
    });
  }
}

void RegisterActivitiesClasses() {
  for (const TClassInfo* cls :
       {&TActivityEntity::staticClass(), &TActivityEntities::staticClass(),
        &TActivity::staticClass(), &TActivities::staticClass(), &TUpdateBatchError::staticClass(),
        &TUpdateBatchErrors::staticClass(), &THTTPActivitiesTransfer::staticClass(),
        &TNativeActivitiesTransfer::staticClass()})
    vcl::RegisterClass(*cls);
}

}  // namespace qdx
