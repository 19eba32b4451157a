// The activities transfer: one CRM activity per item, written as one ACTIVITY row per
// entity (contact or lead), each with a new key, and one USER_ACTIVITY row per
// ACTIVITY row for the activity's user, all in the activity's own transaction. The
// HTTP class posts the request to the server's "InsertActivities" method; the native
// class writes the rows itself. Objects belong to their transfer's thread.
#pragma once

#include <cstdint>
#include <string>

#include "shared/transfer.h"
#include "shared/transfer_items.h"

namespace qdx {

class TActivityEntity : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TActivityEntity)
 public:
  std::string AccountID;
  std::u16string AccountCompany;
  std::string EntityID;
  std::u16string EntityName;
  std::string OpportunityID;
  std::u16string OpportunityName;
  std::u16string PhoneNumber;
  void assign(const vcl::TPersistent& source) override;
};

class TActivityEntities : public vcl::TCollectionOf<TActivityEntity> {
  QDX_VCL_CLASS(TActivityEntities)
 public:
  TActivityEntity& Add() { return add(); }
  TActivityEntity& GetItem(int index) const { return items(index); }
};

// The result fields (Committed, RolledBack, the errors) come from TBatchItem.
class TActivity : public TBatchItem {
  QDX_VCL_CLASS(TActivity)
 public:
  std::u16string ActivityBasedOn;
  bool Alarm = false;
  DATE AlarmTime = 0;
  bool Attachment = false;
  std::u16string Category;
  TActivityEntities Entities;
  DATE CreateDate = 0;
  std::u16string CreateUser;
  std::u16string Description;
  std::int32_t Duration = 0;
  std::u16string ForeignID1;
  std::u16string ForeignID2;
  std::u16string ForeignID3;
  std::u16string ForeignID4;
  vcl::TWideStrings LongNotes;
  DATE ModifyDate = 0;
  std::u16string ModifyUser;
  std::u16string Notes;
  DATE OriginalDate = 0;
  std::u16string Priority;
  std::string ProcessID;
  std::u16string ProcessNode;
  std::string ProjectID;
  std::int32_t RecurIterations = 0;
  std::int32_t RecurPeriod = 0;
  std::int32_t RecurPeriodSpec = 0;
  bool Recurring = false;
  std::u16string RecurSkip;
  bool Rollover = false;
  DATE StartDate = 0;
  bool Timeless = false;
  std::int32_t Type_ = 0;
  std::string UserID;
  void assign(const vcl::TPersistent& source) override;
};

class TActivities : public vcl::TCollectionOf<TActivity> {
  QDX_VCL_CLASS(TActivities)
 public:
  TActivity& Add() { return add(); }
  TActivity& GetItem(int index) const { return items(index); }
};

// The published payload both classes of the family carry.
struct TActivitiesPayload {
  TActivities Activities;
  WideString BaseKeyCode;
  WideString EntityMainTable = u"CONTACT";
  WideString KeyGenSiteCode;
  bool Remote = false;
  WideString UserID;
  void assign(const TActivitiesPayload& source);
};

class THTTPActivitiesTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPActivitiesTransfer)
 public:
  TActivitiesPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeActivitiesTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeActivitiesTransfer)
 public:
  TActivitiesPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  void DoWork(ado::Connection& connection) override;
};

// Writes every activity in its own transaction and leaves the outcome on it. A key
// procedure that fails or hands out too few keys ends the transfer before that
// activity's transaction; activities already done keep their results.
void InsertActivities(TActivities& activities, ado::Connection& connection,
                      const std::u16string& entityTable, const TWriteClaim& claim = {});

void RegisterActivitiesClasses();

}  // namespace qdx
