// The transfer families over both transports against one CRM database: the same
// request gives the same rows and the same per-item results whether the native
// class runs it or qdxwebserver does.
#include <gtest/gtest.h>

#include <set>

#include "shared/activities_transfer.h"
#include "shared/unique_keys_transfer.h"
#include "tests/host/transfer_fixture.h"

namespace qdx {
namespace {

using test::kTransports;
using test::nameOf;
using test::TransfersTest;
using test::Transport;

TEST_P(TransfersTest, ActivitiesCommitOrRollBackEachOnItsOwn) {
  struct Case {
    const char* description;
    const char16_t* entityTable;
    const char* userId;
    int entities;
    bool committed;
  } cases[] = {
      {"three leads", u"LEAD", crmdb::kSampleUserId, 3, true},
      // USER_ACTIVITY.USERID may not be empty: the user's rows fail, and the
      // activity's own rows must go with them.
      {"no user", u"CONTACT", "", 2, false},
      {"two contacts", u"CONTACT", crmdb::kAdminUserId, 2, true},
  };
  for (Transport transport : kTransports) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.description);
      const std::string description = std::string(c.description) + " " + nameOf(transport);
      run<THTTPActivitiesTransfer, TNativeActivitiesTransfer>(
          transport,
          [&](TActivitiesPayload& p) {
            p.EntityMainTable = c.entityTable;
            // The failing activity sits between two that succeed, in one batch.
            for (const Case& other : cases) {
              TActivity& a = p.Activities.Add();
              a.Description = utf8ToUtf16(std::string(other.description) + " " + nameOf(transport) +
                                          (&other == &c ? "" : " other"));
              a.UserID = other.userId;
              a.Type_ = 262146;
              a.LongNotes.lines() = {u"first", u"second"};
              for (int e = 0; e < other.entities; ++e) {
                TActivityEntity& entity = a.Entities.Add();
                entity.EntityID = "E" + std::to_string(e);
                entity.EntityName = u"Name " + utf8ToUtf16(std::to_string(e));
              }
            }
          },
          [&](TActivitiesPayload& p) {
            ASSERT_EQ(p.Activities.count(), 3);
            const TActivity* mine = nullptr;
            for (int i = 0; i < 3; ++i)
              if (p.Activities.GetItem(i).Description == utf8ToUtf16(description))
                mine = &p.Activities.GetItem(i);
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->Committed, c.committed);
            EXPECT_EQ(mine->RolledBack, !c.committed);
            EXPECT_EQ(mine->ErrorMessage.empty(), c.committed);
            EXPECT_EQ(mine->UpdateBatchErrors.count() > 0, !c.committed);
          });
      const std::string rows = "SELECT * FROM ACTIVITY WHERE DESCRIPTION = '" + description + "'";
      EXPECT_EQ(count(rows), c.committed ? c.entities : 0);
      if (!c.committed) continue;
      const bool lead = std::u16string(c.entityTable) == u"LEAD";
      auto activity = query(rows + " ORDER BY ACTIVITYID");
      std::set<std::u16string> keys;
      for (; !activity->atEOF(); activity->MoveNext()) {
        keys.insert(activity->field(u"ACTIVITYID").Value().toString());
        EXPECT_EQ(activity->field(lead ? u"LEADID" : u"CONTACTID").Value().toString().substr(0, 1),
                  u"E");
        EXPECT_EQ(activity->field(lead ? u"CONTACTID" : u"LEADID").Value().vt, VT_NULL);
        EXPECT_EQ(activity->field(u"LONGNOTES").Value().toString(), u"first\r\nsecond\r\n");
      }
      EXPECT_EQ(keys.size(), static_cast<std::size_t>(c.entities));
      EXPECT_EQ(
          count("SELECT * FROM USER_ACTIVITY U INNER JOIN (" + rows +
                ") A ON U.ACTIVITYID = A.ACTIVITYID WHERE U.CONFIRMED = 'T' AND U.USERID = '" +
                c.userId + "'"),
          c.entities);
    }
  }
}

TEST_P(TransfersTest, UniqueKeysReportEachRequestOnItsOwn) {
  struct Case {
    TIDType keyType;
    int howMany;
    bool generated;
    const char* error;  // part of the message; null: none
  } cases[] = {
      {idHistory, 3, true, nullptr},
      {idOther, 1, true, nullptr},
      {idUser, 1, false, "idUser has no table"},
      {idHistory, -1, false, "qdx_DBIDs"},
      {idHistory, 0, false, nullptr},
  };
  std::set<std::string> seen;
  for (Transport transport : kTransports) {
    run<THTTPUniqueKeysTransfer, TNativeUniqueKeysTransfer>(
        transport,
        [&](TUniqueKeysPayload& p) {
          for (const Case& c : cases) {
            TGenerateKeysRequest& r = p.GenerateKeysRequests.Add();
            r.KeyType = c.keyType;
            r.HowMany = c.howMany;
          }
        },
        [&](TUniqueKeysPayload& p) {
          ASSERT_EQ(p.GenerateKeysRequests.count(), 5);
          for (int i = 0; i < 5; ++i) {
            const Case& c = cases[i];
            const TGenerateKeysRequest& r = p.GenerateKeysRequests.GetItem(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(r.Generated, c.generated);
            if (c.error) {
              EXPECT_NE(r.ErrorMessage.find(c.error), std::string::npos) << r.ErrorMessage;
            } else {
              EXPECT_EQ(r.ErrorMessage, "");
            }
            if (c.generated) {
              ASSERT_EQ(r.UniqueKeys.count(), c.howMany);
              for (int k = 0; k < c.howMany; ++k) {
                const std::string& key = r.UniqueKeys.GetItem(k).Key;
                EXPECT_EQ(key.size(), 12u);
                EXPECT_TRUE(seen.insert(key).second) << "key handed out twice: " << key;
              }
            }
          }
          EXPECT_EQ(p.GenerateKeysRequests.GetItem(0).UniqueKeys.GetItem(0).Key[0], 'H');
        });
  }
  // The key procedure counts on: three HISTORY keys per run, none twice.
  EXPECT_EQ(seen.size(), 8u);
}

TEST_P(TransfersTest, ARerunKeysRequestReportsThatRunOnly) {
  for (Transport transport : kTransports) {
    SCOPED_TRACE(nameOf(transport));
    THTTPUniqueKeysTransfer http;
    TNativeUniqueKeysTransfer native;
    std::vector<std::string> errors;
    TUniqueKeysPayload& p = transport == Transport::Native ? native.Payload : http.Payload;
    auto execute = [&] {
      if (transport == Transport::Native) {
        native.Execute();
      } else {
        test::executeAndWait(http);
      }
    };
    native.SetConnectionString(connectionString());
    m_server.prepare(http, errors);
    p.GenerateKeysRequests.Add().KeyType = idSecRights;
    execute();
    ASSERT_EQ(p.GenerateKeysRequests.count(), 1);
    EXPECT_FALSE(p.GenerateKeysRequests.GetItem(0).ErrorMessage.empty());
    p.GenerateKeysRequests.GetItem(0).KeyType = idPlugIn;
    execute();
    const TGenerateKeysRequest& r = p.GenerateKeysRequests.GetItem(0);
    EXPECT_TRUE(r.Generated);
    EXPECT_EQ(r.ErrorMessage, "");
    EXPECT_EQ(r.ErrorCode, 0);
    EXPECT_EQ(r.UniqueKeys.count(), 1);
    EXPECT_TRUE(errors.empty());
  }
}

TEST(KeyTypes, TablesOfTheKeyTypes) {
  EXPECT_EQ(KeyTypeToTableName(idHistory), "HISTORY");
  EXPECT_EQ(KeyTypeToTableName(idOther), "CONTACT_LEADSOURCE");
  EXPECT_EQ(KeyTypeToTableName(idCiDocs), "LIBRARYDOCS");
  EXPECT_EQ(KeyTypeToTableName(idBundle), "QDXBUNDLE");
  EXPECT_EQ(KeyTypeToTableName(idFunctionHandler), "");
  int withTable = 0;
  for (int t = idUser; t <= idFunctionHandler; ++t)
    withTable += !KeyTypeToTableName(static_cast<TIDType>(t)).empty();
  EXPECT_EQ(withTable, 26);
}

INSTANTIATE_TEST_SUITE_P(Databases, TransfersTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
