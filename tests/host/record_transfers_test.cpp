// The inserts, updates and deletes transfers over both transports against one CRM
// database: each item in its own transaction with its own result, a failing item
// beside succeeding ones, and the delete statements that are refused.
#include "shared/record_transfers.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/host/transfer_fixture.h"

namespace qdx {
namespace {

using test::kTransports;
using test::nameOf;
using test::Transport;

class RecordTransfersTest : public test::TransfersTest {
 protected:
  // A detached batch record set of USEROPTIONS with one new row per option id.
  ado::RecordsetPtr newOptions(const std::vector<std::string>& ids, const std::string& name) {
    auto connection = ado::Connection::create();
    connection->Open(connectionString());
    auto rs = ado::Recordset::create();
    rs->Open(u"SELECT * FROM USEROPTIONS WHERE 1=2", connection, ado::adOpenStatic,
             ado::adLockBatchOptimistic);
    for (const std::string& id : ids)
      rs->AddNew({u"OPTIONID", u"USERID", u"NAME", u"CATEGORY"},
                 {Variant(ansiToWide(id)), Variant(ansiToWide(crmdb::kSampleUserId)),
                  Variant(ansiToWide(name)), Variant(u"MailMerge")});
    rs->Update();
    rs->putActiveConnection(nullptr);
    return rs;
  }

  // The existing rows of USEROPTIONS named name, with NAME changed to newName.
  ado::RecordsetPtr renamed(const std::string& name, const std::string& newName) {
    auto connection = ado::Connection::create();
    connection->Open(connectionString());
    auto rs = ado::Recordset::create();
    rs->Open(ansiToWide("SELECT * FROM USEROPTIONS WHERE NAME = '" + name + "'"), connection,
             ado::adOpenStatic, ado::adLockBatchOptimistic);
    for (; !rs->atEOF(); rs->MoveNext()) rs->Update({u"NAME"}, {Variant(ansiToWide(newName))});
    rs->putActiveConnection(nullptr);
    return rs;
  }
};

TEST_P(RecordTransfersTest, InsertsAndUpdatesCommitOrRollBackEachOnItsOwn) {
  for (Transport transport : kTransports) {
    const std::string t = nameOf(transport);
    // The middle item repeats a key of the first: it fails, the others are applied.
    run<THTTPInsertsTransfer, TNativeInsertsTransfer>(
        transport,
        [&](TInsertsPayload& p) {
          for (auto ids :
               {std::vector<std::string>{"A" + t, "B" + t},
                std::vector<std::string>{"C" + t, "A" + t}, std::vector<std::string>{"D" + t}}) {
            TInsert& item = p.Inserts.Add();
            item.MainTable = "USEROPTIONS";
            item.SetRecordset(newOptions(ids, "option " + t));
          }
        },
        [&](TInsertsPayload& p) {
          ASSERT_EQ(p.Inserts.count(), 3);
          for (int i = 0; i < 3; ++i) {
            const TInsert& item = p.Inserts.GetItem(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(item.Committed, i != 1);
            EXPECT_EQ(item.RolledBack, i == 1);
            EXPECT_EQ(item.ErrorMessage.empty(), i != 1);
            EXPECT_EQ(item.UpdateBatchErrors.count() > 0, i == 1);
            EXPECT_EQ(item.Recordset(), nullptr);
          }
        });
    // C went back with the failed item's transaction.
    EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE NAME = 'option " + t + "'"), 3);
    EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE OPTIONID = 'C" + t + "'"), 0);

    run<THTTPUpdatesTransfer, TNativeUpdatesTransfer>(
        transport,
        [&](TUpdatesPayload& p) {
          p.Updates.Add().SetRecordset(renamed("option " + t, "renamed " + t));
          // No pending change: nothing to send, and the item commits.
          p.Updates.Add().SetRecordset(renamed("no such option", "x"));
        },
        [&](TUpdatesPayload& p) {
          ASSERT_EQ(p.Updates.count(), 2);
          EXPECT_TRUE(p.Updates.GetItem(0).Committed);
          EXPECT_TRUE(p.Updates.GetItem(1).Committed);
        });
    EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE NAME = 'renamed " + t + "'"), 3);
  }
}

TEST_P(RecordTransfersTest, TheWorkersCopyHasARecordsetOfItsOwn) {
  THTTPInsertsTransfer transfer;
  std::vector<std::string> errors;
  m_server.prepare(transfer, errors);
  ado::RecordsetPtr rs = newOptions({"OWN1"}, "own");
  transfer.Payload.Inserts.Add().SetRecordset(rs);
  const std::string before = rs->saveXml();
  test::executeAndWait(transfer);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(transfer.Payload.Inserts.GetItem(0).Committed);
  // Streaming on the worker filtered and marshalled its own copy, not the caller's.
  EXPECT_EQ(rs->Filter(), ado::adFilterNone);
  EXPECT_EQ(rs->MarshalOptions(), ado::adMarshalAll);
  EXPECT_EQ(rs->saveXml(), before);
}

TEST_P(RecordTransfersTest, DeletesRunOnlyTheirOwnForm) {
  struct Case {
    std::string sql;
    bool deleted;
    bool refused;  // never reaches the database
  } cases[] = {
      {"DELETE FROM USEROPTIONS WHERE OPTIONID = 'DEL1'", true, false},
      {"delete from useroptions where OPTIONID = 'it''s';", true, false},
      {"DELETE FROM USEROPTIONS WHERE NOSUCHCOLUMN = 'x'", false, false},
      {"DELETE FROM USEROPTIONS WHERE OPTIONID = 'DEL2' OR 1=1", false, true},
      {"DELETE FROM USEROPTIONS WHERE OPTIONID = 'DEL2'; DROP TABLE USEROPTIONS", false, true},
      {"DELETE FROM USERINFO WHERE USERID = 'ADMIN'", false, true},
      {"DELETE FROM USEROPTIONS", false, true},
      {"UPDATE USEROPTIONS SET NAME = 'x'", false, true},
  };
  for (Transport transport : kTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto deleteSeed = [&] {
      TNativeDeletesTransfer cleanup;
      cleanup.SetConnectionString(connectionString());
      cleanup.Payload.Deletes.Add().SQL = "DELETE FROM USEROPTIONS WHERE NAME = 'seed'";
      cleanup.Execute();
      ASSERT_TRUE(cleanup.Payload.Deletes.GetItem(0).Deleted);
    };
    auto seed = [&] {
      deleteSeed();
      TNativeInsertsTransfer insert;
      insert.SetConnectionString(connectionString());
      insert.Payload.Inserts.Add().SetRecordset(newOptions({"DEL1", "it's", "DEL2"}, "seed"));
      insert.Execute();
      ASSERT_TRUE(insert.Payload.Inserts.GetItem(0).Committed);
    };
    seed();
    const long usersBefore = count("SELECT * FROM USERINFO");
    if (transport == Transport::Native) {
      // Natively every statement is answered on its own item.
      TNativeDeletesTransfer transfer;
      transfer.SetConnectionString(connectionString());
      for (const Case& c : cases) transfer.Payload.Deletes.Add().SQL = c.sql;
      transfer.Execute();
      for (int i = 0; i < transfer.Payload.Deletes.count(); ++i) {
        const TDelete& item = transfer.Payload.Deletes.GetItem(i);
        SCOPED_TRACE(cases[i].sql);
        EXPECT_EQ(item.Deleted, cases[i].deleted);
        EXPECT_EQ(item.ErrorMessage.empty(), cases[i].deleted);
        if (cases[i].refused) {
          EXPECT_EQ(item.ErrorMessage, record_transfer_msg::kDeleteRefused);
        }
        EXPECT_EQ(item.DeleteErrors.count() > 0, !cases[i].deleted && !cases[i].refused);
      }
      EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE NAME = 'seed'"), 1);  // DEL2 is left
    } else {
      // The server refuses a request that holds a statement of another form, and
      // runs nothing of it; one with acceptable statements only is served.
      for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        THTTPDeletesTransfer transfer;
        std::vector<std::string> errors;
        m_server.prepare(transfer, errors);
        transfer.Payload.Deletes.Add().SQL = "DELETE FROM USEROPTIONS WHERE OPTIONID = 'DEL2'";
        transfer.Payload.Deletes.Add().SQL = c.sql;
        test::executeAndWait(transfer);
        if (c.refused) {
          ASSERT_EQ(errors.size(), 1u);
          EXPECT_NE(errors[0].find(record_transfer_msg::kDeleteRefused), std::string::npos)
              << errors[0];
          EXPECT_FALSE(transfer.Payload.Deletes.GetItem(0).Deleted);
          EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE OPTIONID = 'DEL2'"), 1);
        } else {
          EXPECT_TRUE(errors.empty());
          EXPECT_TRUE(transfer.Payload.Deletes.GetItem(0).Deleted);
          EXPECT_EQ(transfer.Payload.Deletes.GetItem(1).Deleted, c.deleted);
          EXPECT_EQ(transfer.Payload.Deletes.GetItem(1).DeleteErrors.count() > 0, !c.deleted);
          seed();
        }
      }
    }
    EXPECT_EQ(count("SELECT * FROM USERINFO"), usersBefore);
    deleteSeed();
  }
}

// Two updates of one template row, each made on the VERSION it read and sent at the
// same moment: the row takes exactly one, VERSION rises by one, and the other comes
// back refused as a row changed since it was read, never applied over the first.
TEST_P(RecordTransfersTest, TwoUpdatesOfOneVersionedRowAtOneMomentLandOnce) {
  const std::u16string id =
      query("SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 25")->field(0L).Value().toString();
  const auto version = [&] {
    return query("SELECT VERSION FROM PLUGIN WHERE PLUGINID = '" + wideToAnsi(id) + "'")
        ->field(0L)
        .Value()
        .toInt32();
  };
  for (Transport transport : kTransports) {
    SCOPED_TRACE(nameOf(transport));
    const long before = version();
    // Both read before either is sent.
    const auto edited = [&](const char16_t* name) {
      auto connection = ado::Connection::create();
      connection->Open(connectionString());
      auto rs = ado::Recordset::create();
      rs->Open(u"SELECT PLUGINID, VERSION, NAME FROM PLUGIN WHERE PLUGINID = '" + id + u"'",
               connection, ado::adOpenStatic, ado::adLockBatchOptimistic);
      const int read = rs->field(u"VERSION").Value().toInt32();
      rs->Update({u"VERSION", u"NAME"}, {Variant(read + 1), Variant(name)});
      rs->putActiveConnection(nullptr);
      return rs;
    };
    const char16_t* names[] = {u"first writer", u"second writer"};
    struct Result {
      bool committed = false, rolledBack = false;
      std::vector<std::int32_t> errors;
    };
    std::vector<Result> results(2);
    const auto note = [&](int i, const TUpdate& item) {
      results[i] = {item.Committed, item.RolledBack, {}};
      for (int e = 0; e < item.UpdateBatchErrors.count(); ++e)
        results[i].errors.push_back(item.UpdateBatchErrors.GetItem(e).Number);
    };
    if (transport == Transport::Native) {
      std::vector<std::unique_ptr<TNativeUpdatesTransfer>> transfers;
      for (const char16_t* name : names) {
        transfers.push_back(std::make_unique<TNativeUpdatesTransfer>());
        transfers.back()->SetConnectionString(connectionString());
        transfers.back()->Payload.Updates.Add().SetRecordset(edited(name));
      }
      std::vector<std::thread> senders;
      for (auto& transfer : transfers) senders.emplace_back([&transfer] { transfer->Execute(); });
      for (std::thread& sender : senders) sender.join();
      for (int i = 0; i < 2; ++i) note(i, transfers[i]->Payload.Updates.GetItem(0));
    } else {
      std::vector<std::unique_ptr<THTTPUpdatesTransfer>> transfers;
      std::vector<std::string> errors;
      for (const char16_t* name : names) {
        transfers.push_back(std::make_unique<THTTPUpdatesTransfer>());
        m_server.prepare(*transfers.back(), errors);
        transfers.back()->Payload.Updates.Add().SetRecordset(edited(name));
      }
      for (auto& transfer : transfers) transfer->Execute();
      ASSERT_TRUE(test::serveMessagesUntil([&] {
        return transfers[0]->ProcessingComplete() && transfers[1]->ProcessingComplete();
      }));
      EXPECT_TRUE(errors.empty()) << errors.front();
      for (int i = 0; i < 2; ++i) note(i, transfers[i]->Payload.Updates.GetItem(0));
    }
    ASSERT_EQ(results[0].committed + results[1].committed, 1);
    const int landed = results[0].committed ? 0 : 1;
    const Result& refused = results[1 - landed];
    EXPECT_TRUE(refused.rolledBack);
    EXPECT_EQ(refused.errors, std::vector<std::int32_t>{ado::DB_E_CONCURRENCYVIOLATION});
    EXPECT_EQ(version(), before + 1);
    EXPECT_EQ(query("SELECT NAME FROM PLUGIN WHERE PLUGINID = '" + wideToAnsi(id) + "'")
                  ->field(0L)
                  .Value()
                  .toString(),
              names[landed]);
  }
}

// The server writes only the tables the system writes: a request whose record set
// would change another table is refused as a whole, none of its items applied.
TEST_P(RecordTransfersTest, TheServerRefusesInsertsAndUpdatesOfOtherTables) {
  auto rows = [&](const std::string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(connectionString());
    auto rs = ado::Recordset::create();
    rs->Open(ansiToWide(sql), connection, ado::adOpenStatic, ado::adLockBatchOptimistic);
    return rs;
  };
  const long admins = count("SELECT * FROM USERINFO WHERE USERNAME = 'Intruder'");
  auto refused = [&](auto& transfer, const std::vector<std::string>& errors) {
    test::executeAndWait(transfer);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(record_transfer_msg::kWriteRefused), std::string::npos) << errors[0];
  };
  {
    THTTPInsertsTransfer transfer;
    std::vector<std::string> errors;
    m_server.prepare(transfer, errors);
    transfer.Payload.Inserts.Add().SetRecordset(newOptions({"FIRST"}, "refused"));
    auto users = rows("SELECT * FROM USERINFO WHERE 1=2");
    users->AddNew({u"USERID", u"USERNAME"}, {Variant(u"INTRUDER"), Variant(u"Intruder")});
    users->Update();
    users->putActiveConnection(nullptr);
    transfer.Payload.Inserts.Add().SetRecordset(users);
    refused(transfer, errors);
  }
  {
    THTTPUpdatesTransfer transfer;
    std::vector<std::string> errors;
    m_server.prepare(transfer, errors);
    auto users = rows("SELECT * FROM USERINFO");
    users->Update({u"USERNAME"}, {Variant(u"Intruder")});
    users->putActiveConnection(nullptr);
    transfer.Payload.Updates.Add().SetRecordset(users);
    refused(transfer, errors);
  }
  EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE NAME = 'refused'"), 0);
  EXPECT_EQ(count("SELECT * FROM USERINFO WHERE USERNAME = 'Intruder'"), admins);
}

TEST(DeleteStatements, OnlyTheOneFormIsParsed) {
  auto parsed = ParseDeleteStatement("  DELETE  FROM plugin WHERE PLUGINID='a''b' ; ");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Table, "PLUGIN");
  EXPECT_EQ(parsed->Column, "PLUGINID");
  EXPECT_EQ(parsed->Value, "a'b");
  for (const char* refused :
       {"DELETE FROM PLUGIN WHERE PLUGINID = 'a", "DELETE FROM PLUGIN WHERE PLUGINID = 'a' --",
        "DELETE FROM PLUGIN WHERE PLUGINID = 5", "DELETE FROM PLUGIN WHERE = 'a'",
        "DELETE FROM \"PLUGIN\" WHERE PLUGINID = 'a'", "DELETE FROM PLUGIN;", ""})
    EXPECT_FALSE(ParseDeleteStatement(refused)) << refused;
}

INSTANTIATE_TEST_SUITE_P(Databases, RecordTransfersTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
