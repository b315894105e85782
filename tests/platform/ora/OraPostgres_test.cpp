// The head office on a server: the value rules, the error codes and the
// transaction model the system observes, on a private PostgreSQL server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ora/OraPostgres.h"
#include "platform/ora/OraSession.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/PgTestServer.h"

namespace tarv::test {
namespace {

constexpr const char* kAddress = "CENTRALA";

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = PgTestServer::Shared().NewDatabase();
    tarv::ora::SetServerAddress(kAddress, connection_);
    db = Connect();
    for (const char* ddl : {
             "CREATE TABLE GRUPA (ID NUMBER(10) PRIMARY KEY, NAZWA VARCHAR2(10) NOT NULL UNIQUE)",
             "CREATE TABLE TOWAR (ID NUMBER(10) PRIMARY KEY, GRUPAID NUMBER(10) REFERENCES GRUPA (ID), "
             "CENA NUMBER(14,4), DATA DATE)",
             "CREATE SEQUENCE SEQ_TOWAR",
             "CREATE IDENTITY TRIGGER TRIG_TOWAR ON TOWAR (ID) FROM SEQ_TOWAR",
         })
      db->ExecSQL(ddl);
    db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (1, 'paliwa')", {}, true);
  }
  void TearDown() override { tarv::ora::SetServerAddress(kAddress, ""); }

  ComponentPtr<TOraSession> Connect() {
    return OpenSession(std::string(PgTestServer::kUser) + "/" + PgTestServer::kPassword + "@" + kAddress);
  }


  static std::string Show(const OraValue& v) {
    switch (v.v.index()) {
      case 0: return "<null>";
      case 1: return std::to_string(std::get<1>(v.v));
      case 2: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%g", std::get<2>(v.v));
        return buf;
      }
      case 3: return std::get<3>(v.v);
      default: return "<bytes>";
    }
  }

  std::string connection_;
  ComponentPtr<TOraSession> db;
};

TEST_F(ServerTest, ValueRulesHoldOnTheServer) {
  struct Case {
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT '' FROM DUAL", "<null>"},
      {"SELECT 'a' || NULL || 'b' FROM DUAL", "ab"},
      {"SELECT NULL || '' FROM DUAL", "<null>"},
      {"SELECT 'n' || 7 FROM DUAL", "n7"},
      {"SELECT 7 / 2 FROM DUAL", "3.5"},
      {"SELECT DECODE(NULL, NULL, 'x', 'y') FROM DUAL", "x"},
      {"SELECT DECODE(2, 1, 'one', 2, 'two') FROM DUAL", "two"},
      {"SELECT DECODE(3, 1, 'one', 2, 'two') FROM DUAL", "<null>"},
      {"SELECT GREATEST(1, NULL, 3) FROM DUAL", "<null>"},
      {"SELECT LEAST(4, 2, 3) FROM DUAL", "2"},
      {"SELECT NVL(NULL, 5) FROM DUAL", "5"},
      {"SELECT NVL('', 'pusty') FROM DUAL", "pusty"},
      {"SELECT SEQ_TOWAR.NEXTVAL FROM DUAL", "1"},
      {"SELECT TRUNC(2.789, 1) FROM DUAL", "2.7"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(FirstValue(*db, c.sql)), c.expected) << c.sql;
}

TEST_F(ServerTest, ParametersBindAsTheServerRulesSay) {
  EXPECT_TRUE(FirstValue(*db, "SELECT :P FROM DUAL", {{"P", OraValue::Text("")}}).IsNull());
  // NUMBER(14,4) keeps four decimals; a DATE comes back at whole seconds.
  const TDateTime when = EncodeDateTime(2026, 3, 14, 15, 9, 26, 700);
  db->ExecSQL("INSERT INTO TOWAR (ID, GRUPAID, CENA, DATA) VALUES (0, 1, :C, :D)",
              {{"C", OraValue::Real(12.34567)}, {"D", OraValue::Real(when)}}, true);
  EXPECT_EQ(Show(FirstValue(*db, "SELECT CENA FROM TOWAR")), "12.3457");
  const OraValue d = FirstValue(*db, "SELECT DATA FROM TOWAR");
  ASSERT_EQ(d.v.index(), 2u);
  EXPECT_DOUBLE_EQ(std::get<double>(d.v), tarv::ora::RoundToSecond(when));
  // Date arithmetic counts days.
  EXPECT_EQ(Show(FirstValue(*db, "SELECT DATA - (DATA - 2) FROM TOWAR")), "2");
}

TEST_F(ServerTest, IdentityTriggerAndReturningInto) {
  auto st = db->Prepare("INSERT INTO TOWAR (ID, GRUPAID, CENA) VALUES (0, 1, 5) RETURNING ID INTO :ID");
  st->Execute(true);
  const OraValue first = st->OutValue("ID");
  st->Execute(true);
  EXPECT_EQ(Show(first), "1");
  EXPECT_EQ(Show(st->OutValue("ID")), "2");
  // An identifier given by hand stays.
  db->ExecSQL("INSERT INTO TOWAR (ID, GRUPAID) VALUES (40, 1)", {}, true);
  EXPECT_EQ(Show(FirstValue(*db, "SELECT COUNT(*) FROM TOWAR WHERE ID = 40")), "1");
}

TEST_F(ServerTest, ErrorsMapToTheServerCodes) {
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"INSERT INTO GRUPA (ID, NAZWA) VALUES (1, 'inna')", 1},
      {"INSERT INTO GRUPA (ID, NAZWA) VALUES (2, NULL)", 1400},
      {"INSERT INTO GRUPA (ID, NAZWA) VALUES (3, '')", 1400},
      {"INSERT INTO TOWAR (ID, GRUPAID) VALUES (0, 99)", 2291},
      {"DELETE FROM GRUPA WHERE ID = 1", 2292},
      {"SELECT * FROM BRAK", 942},
      {"SELECT BRAK FROM GRUPA", 904},
      {"SELECT 1 / 0 FROM DUAL", 1476},
      {"INSERT INTO GRUPA (ID, NAZWA) VALUES (4, 'za dluga nazwa')", 12899},
  };
  db->ExecSQL("INSERT INTO TOWAR (ID, GRUPAID) VALUES (0, 1)", {}, true);
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { db->ExecSQL(c.sql); }), c.code) << c.sql;
    db->Rollback();
  }
}

TEST_F(ServerTest, AFailingStatementUndoesOnlyItself) {
  db->StartTransaction();
  db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (2, 'oleje')");
  EXPECT_EQ(CodeOf([&] { db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (2, 'znowu')"); }), 1);
  db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (3, 'gaz')");
  db->Commit();
  auto other = Connect();
  EXPECT_EQ(Show(FirstValue(*other, "SELECT COUNT(*) FROM GRUPA")), "3");
  // The server's savepoints still work for the caller.
  db->Savepoint("PRZED");
  db->ExecSQL("DELETE FROM GRUPA WHERE ID = 3");
  db->RollbackToSavepoint("PRZED");
  db->Commit();
  EXPECT_EQ(Show(FirstValue(*other, "SELECT COUNT(*) FROM GRUPA")), "3");
  EXPECT_EQ(CodeOf([&] { db->RollbackToSavepoint("NIEZNANY"); }), 1086);
}

TEST_F(ServerTest, LocksTimeOutsAndLostConnections) {
  // A row another session holds: NOWAIT fails with 54, other rows are free.
  db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (2, 'oleje')", {}, true);
  auto other = Connect();
  other->StartTransaction();
  other->ExecSQL("UPDATE GRUPA SET NAZWA = 'x' WHERE ID = 1");
  EXPECT_EQ(CodeOf([&] { FirstValue(*db, "SELECT NAZWA FROM GRUPA WHERE ID = 1 FOR UPDATE NOWAIT"); }), 54);
  db->Rollback();
  EXPECT_EQ(Show(FirstValue(*db, "SELECT NAZWA FROM GRUPA WHERE ID = 2 FOR UPDATE NOWAIT")), "oleje");
  db->Rollback();
  other->Rollback();

  // A statement past its time-out is cancelled with 1013.
  db->StatementTimeout = 1;
  EXPECT_EQ(CodeOf([&] { FirstValue(*db, "SELECT PG_SLEEP(30) FROM DUAL"); }), 1013);
  db->StatementTimeout = 0;
  EXPECT_EQ(Show(FirstValue(*db, "SELECT COUNT(*) FROM GRUPA")), "2");

  // The server ends the connection: 3113, and a new connection works.
  const OraValue pid = FirstValue(*db, "SELECT PG_BACKEND_PID() FROM DUAL");
  FirstValue(*other, "SELECT PG_TERMINATE_BACKEND(:P) FROM DUAL", {{"P", pid}});
  EXPECT_EQ(CodeOf([&] { FirstValue(*db, "SELECT COUNT(*) FROM GRUPA"); }), 3113);
  db->Disconnect();
  db->Connect();
  EXPECT_EQ(Show(FirstValue(*db, "SELECT COUNT(*) FROM GRUPA")), "2");
}

TEST_F(ServerTest, LoginAndAddresses) {
  TOraSession s(nullptr);
  s.SetConnectString(std::string(PgTestServer::kUser) + "/zle@" + kAddress);
  EXPECT_EQ(CodeOf([&] { s.Connect(); }), 1017);
  // The address is matched as the folders are, and forgetting it makes it a file again.
  EXPECT_EQ(tarv::ora::ServerAddress("centrala"), connection_);
  tarv::ora::SetServerAddress(kAddress, "");
  EXPECT_FALSE(tarv::ora::ServerAddress(kAddress).has_value());
}

TEST_F(ServerTest, CachedStatementFollowsATableThatChanged) {
  db->StatementCacheSize = 10;
  auto other = Connect();
  auto read = [&] { return Show(FirstValue(*db, "SELECT * FROM GRUPA WHERE ID = 1")); };
  EXPECT_EQ(read(), "1");
  other->ExecSQL("ALTER TABLE GRUPA ADD (OPIS VARCHAR2(20))");
  EXPECT_EQ(read(), "1");
  auto st = db->Prepare("SELECT * FROM GRUPA");
  st->Execute();
  EXPECT_EQ(st->ColumnCount(), 3);
  st->Close();
}

}  // namespace
}  // namespace tarv::test
