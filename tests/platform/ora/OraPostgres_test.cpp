// The head office on a server: the value rules, the error codes and the
// transaction model the system observes, on a private PostgreSQL server.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ora/OraPostgres.h"
#include "platform/ora/OraSession.h"
#include "platform/ora/OraTrace.h"
#include "tests/support/OraTestDb.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TempDir.h"

namespace tarv::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kAddress = "CENTRALA";

// Each test works in a database of its own on the shared server. The address CENTRALA is pointed
// at that database, so an ordinary connect string with @CENTRALA leads to the server.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = PgTestServer::Shared().NewDatabase();
    // The address must be registered before Connect, whose connect string carries the name
    // CENTRALA and not the server's settings.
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
    // The final true commits the row. The tests below rely on group 1 being there after their own
    // rollbacks and from other sessions.
    db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (1, 'paliwa')", {}, true);
  }
  // The address table is not part of the fixture and outlives it, so the entry is removed here by
  // giving it an empty connection.
  void TearDown() override { tarv::ora::SetServerAddress(kAddress, ""); }

  ComponentPtr<TOraSession> Connect() {
    return OpenSession(std::string(PgTestServer::kUser) + "/" + PgTestServer::kPassword + "@" + kAddress);
  }
  // The test database's name, and a statement of the server's own run there
  // as its administrator.
  std::string Database() const { return connection_.substr(connection_.rfind("dbname=") + 7); }
  void Admin(const std::string& sql) const {
    tarv::ora::RunServerCommand(connection_, PgTestServer::kUser, PgTestServer::kPassword, sql);
  }


  // The cases follow the order of the variant's alternatives: 0 is NULL, 1 an integer, 2 a double,
  // 3 text, and what remains is shown as bytes. A change to that order in OraValue has to be
  // repeated here.
  static std::string Show(const OraValue& v) {
    switch (v.v.index()) {
      case 0: return "<null>";
      case 1: return std::to_string(std::get<1>(v.v));
      case 2: {
        // %g drops trailing zeros and keeps six significant digits, so a double 2.0 shows as 2 and
        // compares equal to the text of an integer 2.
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
  // Empty text counts as NULL, yet joining treats NULL as empty: 'a' || NULL || 'b' gives ab,
  // while NULL || '' has no characters and is NULL again. DECODE matches NULL with NULL, unlike an
  // SQL equals sign, and gives NULL when no pair matches and there is no default. One NULL
  // argument makes GREATEST NULL.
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
  // The rule that empty text is NULL has to hold for bound values as well as for literals.
  EXPECT_TRUE(FirstValue(*db, "SELECT :P FROM DUAL", {{"P", OraValue::Text("")}}).IsNull());
  // NUMBER(14,4) keeps four decimals; a DATE comes back at whole seconds.
  const TDateTime when = EncodeDateTime(2026, 3, 14, 15, 9, 26, 700);
  // ID 0 asks the identity trigger for a number, and GRUPAID 1 is the group committed by SetUp,
  // which the foreign key needs.
  db->ExecSQL("INSERT INTO TOWAR (ID, GRUPAID, CENA, DATA) VALUES (0, 1, :C, :D)",
              {{"C", OraValue::Real(12.34567)}, {"D", OraValue::Real(when)}}, true);
  EXPECT_EQ(Show(FirstValue(*db, "SELECT CENA FROM TOWAR")), "12.3457");
  const OraValue d = FirstValue(*db, "SELECT DATA FROM TOWAR");
  // A DATE arrives as a double that counts days. The index is asserted first, because std::get on
  // another alternative would throw.
  ASSERT_EQ(d.v.index(), 2u);
  EXPECT_DOUBLE_EQ(std::get<double>(d.v), tarv::ora::RoundToSecond(when));
  // Date arithmetic counts days.
  EXPECT_EQ(Show(FirstValue(*db, "SELECT DATA - (DATA - 2) FROM TOWAR")), "2");
}

TEST_F(ServerTest, IdentityTriggerAndReturningInto) {
  // The trigger replaces the 0 before the row is stored, so RETURNING has to deliver the
  // sequence's number and not the value in the statement.
  auto st = db->Prepare("INSERT INTO TOWAR (ID, GRUPAID, CENA) VALUES (0, 1, 5) RETURNING ID INTO :ID");
  st->Execute(true);
  // The value is copied before the second run, which replaces what OutValue gives: first stays 1
  // while the statement moves on to 2.
  const OraValue first = st->OutValue("ID");
  st->Execute(true);
  EXPECT_EQ(Show(first), "1");
  EXPECT_EQ(Show(st->OutValue("ID")), "2");
  // An identifier given by hand stays.
  db->ExecSQL("INSERT INTO TOWAR (ID, GRUPAID) VALUES (40, 1)", {}, true);
  // The row is found under 40, so the trigger left a non-zero identifier alone.
  EXPECT_EQ(Show(FirstValue(*db, "SELECT COUNT(*) FROM TOWAR WHERE ID = 40")), "1");
}

TEST_F(ServerTest, ErrorsMapToTheServerCodes) {
  struct Case {
    const char* sql;
    int code;
  };
  // The empty name gives 1400 just like NULL, because empty text is NULL. Codes 2291 and 2292 are
  // the two sides of the foreign key: a parent that does not exist, and a parent still in use. The
  // last name has 14 characters for a column of 10.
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
  // This row refers to group 1, which is what makes the DELETE case fail with 2292. It is
  // committed so that the rollback after each case leaves it in place.
  db->ExecSQL("INSERT INTO TOWAR (ID, GRUPAID) VALUES (0, 1)", {}, true);
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { db->ExecSQL(c.sql); }), c.code) << c.sql;
    // Ends whatever transaction the failed statement left open, so the next case starts without
    // pending work.
    db->Rollback();
  }
}

TEST_F(ServerTest, AFailingStatementUndoesOnlyItself) {
  db->StartTransaction();
  db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (2, 'oleje')");
  // PostgreSQL by itself refuses further statements in a transaction after an error. The session
  // has to hide that: the insert of 'oleje' before the failure and the one of 'gaz' after it both
  // survive the commit.
  EXPECT_EQ(CodeOf([&] { db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (2, 'znowu')"); }), 1);
  db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (3, 'gaz')");
  db->Commit();
  auto other = Connect();
  // Three rows: 'paliwa' from SetUp, 'oleje' and 'gaz'. They are counted from another session, so
  // they are committed and not merely pending.
  EXPECT_EQ(Show(FirstValue(*other, "SELECT COUNT(*) FROM GRUPA")), "3");
  // The server's savepoints still work for the caller.
  db->Savepoint("PRZED");
  db->ExecSQL("DELETE FROM GRUPA WHERE ID = 3");
  // The savepoint is set by the caller and must work beside whatever the session does to undo
  // single failing statements. The delete is taken back, so the count seen by the other session
  // stays 3 after the commit.
  db->RollbackToSavepoint("PRZED");
  db->Commit();
  EXPECT_EQ(Show(FirstValue(*other, "SELECT COUNT(*) FROM GRUPA")), "3");
  EXPECT_EQ(CodeOf([&] { db->RollbackToSavepoint("NIEZNANY"); }), 1086);
}

TEST_F(ServerTest, LocksTimeOutsAndLostConnections) {
  // A row another session holds: NOWAIT fails with 54, other rows are free.
  db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (2, 'oleje')", {}, true);
  auto other = Connect();
  // The explicit transaction keeps the update pending, and with it the lock on row 1, until the
  // Rollback further down.
  other->StartTransaction();
  other->ExecSQL("UPDATE GRUPA SET NAZWA = 'x' WHERE ID = 1");
  EXPECT_EQ(CodeOf([&] { FirstValue(*db, "SELECT NAZWA FROM GRUPA WHERE ID = 1 FOR UPDATE NOWAIT"); }), 54);
  db->Rollback();
  // Row 2 can be locked while row 1 is held, so the lock covers the row and not the table.
  EXPECT_EQ(Show(FirstValue(*db, "SELECT NAZWA FROM GRUPA WHERE ID = 2 FOR UPDATE NOWAIT")), "oleje");
  db->Rollback();
  other->Rollback();

  // A statement past its time-out is cancelled with 1013.
  db->StatementTimeout = 1;
  // The sleep is far longer than the limit, so the statement can end early through cancellation
  // alone.
  EXPECT_EQ(CodeOf([&] { FirstValue(*db, "SELECT PG_SLEEP(30) FROM DUAL"); }), 1013);
  db->StatementTimeout = 0;
  // The same session answers after the cancelled statement, without a new connection. Two groups
  // are there, one from SetUp and one added above.
  EXPECT_EQ(Show(FirstValue(*db, "SELECT COUNT(*) FROM GRUPA")), "2");

  // The server ends the connection: 3113, and a new connection works.
  const OraValue pid = FirstValue(*db, "SELECT PG_BACKEND_PID() FROM DUAL");
  // The connection is ended from the other session by its process number, so db learns of the loss
  // when it next runs a statement.
  FirstValue(*other, "SELECT PG_TERMINATE_BACKEND(:P) FROM DUAL", {{"P", pid}});
  EXPECT_EQ(CodeOf([&] { FirstValue(*db, "SELECT COUNT(*) FROM GRUPA"); }), 3113);
  // The session is disconnected by hand before it connects again. The count of 2 shows that the
  // committed rows outlived the lost connection.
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
  // An empty connection removes the entry, and the lookup then returns an empty optional. TearDown
  // does the same once more at the end.
  tarv::ora::SetServerAddress(kAddress, "");
  EXPECT_FALSE(tarv::ora::ServerAddress(kAddress).has_value());
}

// A second login of the same database (made as tarvdb makes it) tries to put
// its own NVL where the first login's statements would run it: in "public",
// open to every login up to PostgreSQL 14, or in the layer's schema.
TEST_F(ServerTest, AnotherLoginCannotReplaceTheLayersFunctions) {
  // Roles belong to the whole PostgreSQL server and not to one database. Building their names from
  // the test database's name keeps them apart from roles of other tests.
  const std::string owner = "w" + Database(), rival = "o" + Database();
  // The server's answer to the rival: empty when it ran.
  auto asRival = [&](const std::string& sql) -> std::string {
    try {
      tarv::ora::RunServerCommand(connection_, rival, "obce", sql);
      return "";
    } catch (const EOraError& e) {
      return e.Message();
    }
  };
  // PostgreSQL prefers a function with exactly matching argument types to one declared with
  // anycompatible. If this text version were on the session's search path, it would win over the
  // layer's NVL, and its result would show up in the queries below.
  const std::string textNvl =
      "CREATE FUNCTION public.nvl(a text, b text) RETURNS text LANGUAGE sql AS $$ SELECT 'podmienione' $$";
  // Both grants come before the logins are made, so the refusals that follow can be put down to
  // CreateServerSchema and not to the server's defaults.
  Admin("GRANT CREATE ON SCHEMA public TO PUBLIC; GRANT CREATE ON DATABASE " + Database() + " TO PUBLIC");
  tarv::ora::CreateServerSchema(connection_, PgTestServer::kUser, PgTestServer::kPassword, owner, "wlasne");
  tarv::ora::CreateServerSchema(connection_, PgTestServer::kUser, PgTestServer::kPassword, rival, "obce");

  // Creating the logins closed the database to them.
  for (const std::string& sql :
       {textNvl, std::string("CREATE SCHEMA inny"),
        std::string("CREATE OR REPLACE FUNCTION tarv_layer.nvl(a anycompatible, b anycompatible) "
                    "RETURNS anycompatible LANGUAGE sql AS $$ SELECT b $$"),
        std::string("CREATE FUNCTION tarv_layer.nvl(a text, b text) RETURNS text LANGUAGE sql AS $$ SELECT b $$")})
    EXPECT_THAT(asRival(sql), HasSubstr("42501: permission denied")) << sql;

  // Where the administrator opens "public" again, what the rival puts there
  // never runs for the first login: it is not on the session's path.
  Admin("GRANT CREATE ON SCHEMA public TO PUBLIC");
  // The statement refused above must run now; without the planted functions the checks below would
  // prove nothing.
  ASSERT_EQ(asRival(textNvl), "");
  ASSERT_EQ(asRival("CREATE FUNCTION public.nvl(a numeric, b numeric) RETURNS numeric LANGUAGE sql AS $$ SELECT -1 $$"),
            "");
  {
    // The block ends the owner's session before its role and its objects are dropped.
    auto session = OpenSession(owner + "/wlasne@" + kAddress);
    EXPECT_EQ(Show(FirstValue(*session, "SELECT NVL(NULL, 'x') FROM DUAL")), "x");
    session->ExecSQL("CREATE TABLE OPIS (TEKST VARCHAR2(10), ILE NUMBER(5))");
    session->ExecSQL("INSERT INTO OPIS (TEKST, ILE) VALUES (NULL, NULL)", {}, true);
    EXPECT_EQ(Show(FirstValue(*session, "SELECT NVL(TEKST, 'x') || NVL(ILE, 7) FROM OPIS")), "x7")
        << "on a table of the login's own schema";
    // A bound NULL with a numeric default has to reach the layer's function too, so the answer is
    // 7 and not the -1 of the planted numeric version.
    EXPECT_EQ(Show(FirstValue(*session, "SELECT NVL(:P, 7) FROM DUAL", {{"P", OraValue::Null()}})), "7");
  }
  // DROP OWNED comes first, because PostgreSQL refuses to drop a role that still owns objects or
  // holds privileges.
  Admin("DROP OWNED BY " + owner + ", " + rival + "; DROP ROLE " + owner + ", " + rival);
}

// A socket bound to an address and never listening: the connection is
// refused there, as at a server's address when the server is down.
class DeafSocket {
 public:
  // bind creates the socket file at the path, and without listen a client that finds the file is
  // refused. The path has to fit into sun_path, since snprintf cuts a longer one.
  explicit DeafSocket(const std::string& unixPath) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", unixPath.c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind " + unixPath);
  }
  // The zeroed address leaves the port at 0, which asks the system for a free one. getsockname
  // then reads back the port chosen, so the test needs no fixed number.
  DeafSocket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      throw std::runtime_error("bind 127.0.0.1");
    port_ = ntohs(a.sin_port);
  }
  ~DeafSocket() { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close the same one twice.
  DeafSocket(const DeafSocket&) = delete;
  DeafSocket& operator=(const DeafSocket&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A failed connection names its cause, with libpq's and the server's words
// after the code (what the profile log shows of it), and never a password.
TEST_F(ServerTest, AFailedConnectionNamesItsCause) {
  const TempDir nothing, crashed;
  // For a host that is a directory, libpq looks for a file named .s.PGSQL. plus the port. Here the
  // file exists with nobody behind it, while the directory "nothing" has no such file, and the two
  // give different causes. The sockets are declared after the directories and so are closed before
  // those are removed.
  const DeafSocket leftSocket((crashed / ".s.PGSQL.5432").string());
  const DeafSocket closedPort;
  const std::string limited = "l" + Database();
  // A limit of 0 turns away the role's first connection as one too many. An ordinary role is
  // needed, since PostgreSQL does not apply the limit to superusers.
  Admin("CREATE ROLE " + limited + " LOGIN PASSWORD 'haslo' CONNECTION LIMIT 0");
  struct Case {
    const char* cause;
    std::string connection, user, password;
    const char* expected;  // the message, up to the server's words
    const char* serverSays;
  };
  const std::string user = PgTestServer::kUser, password = PgTestServer::kPassword;
  // An unknown login gives the same 1017 as a wrong password, because PostgreSQL answers both with
  // a failed password authentication. The last setting has no closing bracket, so libpq cannot
  // parse it and its error would quote the whole URI; the expected text has "..." in that place.
  const Case cases[] = {
      {"no server", "host=" + nothing.str() + " port=5432 dbname=x", user, password, "ORA-12541: TNS:no listener (",
       "No such file or directory"},
      {"the server's socket left, nobody on it", "host=" + crashed.str() + " port=5432 dbname=x", user, password,
       "ORA-12541: TNS:no listener (", "Connection refused"},
      {"a port nobody listens on", "host=127.0.0.1 port=" + std::to_string(closedPort.port()) + " dbname=x", user,
       password, "ORA-12541: TNS:no listener (", "failed"},
      {"too many sessions", connection_, limited, "haslo", "ORA-00018: maximum number of sessions exceeded (",
       "FATAL:  too many connections for role"},
      {"unknown database", PgTestServer::Shared().Connection("nie_ma_takiej"), user, password,
       "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor (",
       "FATAL:  database \"nie_ma_takiej\" does not exist"},
      {"wrong password", connection_, user, "zle-haslo", "ORA-01017: invalid username/password; logon denied (",
       "FATAL:  password authentication failed for user \"tarv\""},
      {"unknown login", connection_, "nikt", "Tajne-haslo", "ORA-01017: ", "password authentication failed"},
      {"an address that cannot be resolved", "hostaddr=999.1.1.1 dbname=x", user, password,
       "ORA-12154: TNS:could not resolve the connect identifier specified (", "999.1.1.1"},
      {"a setting libpq cannot read, with a password in it", "postgresql://tarv:Tajne-haslo@[::1", user, password,
       "ORA-12154: TNS:could not resolve the connect identifier specified (", "in URI: \"...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    tarv::ora::SetServerAddress(kAddress, c.connection);
    TOraSession s(nullptr);
    s.SetConnectString(c.user + "/" + c.password + "@" + kAddress);
    // The message stays empty if the connection succeeds by mistake, and the prefix check below
    // then fails.
    std::string message;
    try {
      s.Connect();
    } catch (const EOraError& e) {
      message = e.Message();
    }
    EXPECT_TRUE(message.starts_with(c.expected)) << message;
    EXPECT_THAT(message, HasSubstr(c.serverSays));
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
    // Two secrets are looked for, since the password inside the URI differs from the one the
    // session logs in with.
    for (const std::string& secret : {c.password, std::string("Tajne-haslo")})
      EXPECT_EQ(message.find(secret), std::string::npos) << message;
  }
  // The role belongs to the server and would outlive this test's database.
  Admin("DROP ROLE " + limited);
}

TEST_F(ServerTest, CachedStatementFollowsATableThatChanged) {
  // With the cache on, the second read can meet the statement prepared by the first. PostgreSQL
  // rejects a prepared statement whose result columns have changed, and SELECT * changes as soon
  // as a column is added, so the session has to prepare it anew without the caller noticing.
  db->StatementCacheSize = 10;
  auto other = Connect();
  auto read = [&] { return Show(FirstValue(*db, "SELECT * FROM GRUPA WHERE ID = 1")); };
  EXPECT_EQ(read(), "1");
  other->ExecSQL("ALTER TABLE GRUPA ADD (OPIS VARCHAR2(20))");
  EXPECT_EQ(read(), "1");
  auto st = db->Prepare("SELECT * FROM GRUPA");
  st->Execute();
  // ID, NAZWA and the new OPIS: the column list follows the table as well.
  EXPECT_EQ(st->ColumnCount(), 3);
  st->Close();
}

// The benchmarks' baseline on a server: the session's trace replayed through
// the back end on the database as it was writes what the session wrote, the
// sequence's numbers, a statement undone by its failure and a savepoint
// rolled back to included.
TEST_F(ServerTest, TheTraceReplaysThroughTheBackEnd) {
  const std::string database = Database();
  const std::string pristine = database + "_pristine";
  // These commands run from the "postgres" database, because PostgreSQL cannot drop the database a
  // connection is using.
  auto admin = [](const std::string& sql) {
    tarv::ora::RunServerCommand(PgTestServer::Shared().Connection("postgres"), PgTestServer::kUser,
                                PgTestServer::kPassword, sql);
  };
  auto contents = [this] {
    std::vector<std::string> rows;
    auto st = db->Prepare("SELECT ID, GRUPAID, CENA, DATA FROM TOWAR ORDER BY ID");
    st->Execute();
    while (st->Next()) {
      std::string row;
      for (int i = 0; i < 4; ++i) row += Show(st->Column(i)) + "|";
      rows.push_back(row);
    }
    st->Close();
    return rows;
  };
  // PostgreSQL refuses to copy a template database while other sessions are connected to it, so db
  // steps aside for the copy.
  db->Disconnect();
  admin("CREATE DATABASE " + pristine + " TEMPLATE " + database);
  db->Connect();

  tarv::ora::TraceRecorder recorder;
  recorder.Attach(*db);
  db->StartTransaction();
  // One prepared statement runs three times and writes CENA 1.25, 2.5 and 3.75, so the trace has
  // to keep the values of each run and not just the text.
  auto insert = db->Prepare("INSERT INTO TOWAR (ID, GRUPAID, CENA, DATA) VALUES (0, 1, :C, :D) RETURNING ID INTO :ID");
  for (int i = 1; i <= 3; ++i) {
    insert->Bind("C", OraValue::Real(i * 1.25));
    insert->Bind("D", tarv::ora::DateValue(EncodeDateTime(2026, 3, i, 10, 30, 15, 0)));
    insert->Execute(true);
  }
  EXPECT_EQ(CodeOf([&] { db->ExecSQL("INSERT INTO GRUPA (ID, NAZWA) VALUES (2, 'paliwa')"); }), 1);
  db->Savepoint("S");
  // Removes the rows with 2.5 and 3.75, and the rollback to the savepoint brings them back. The
  // trace must repeat both steps to end with three rows.
  db->ExecSQL("DELETE FROM TOWAR WHERE CENA > :C", {{"C", OraValue::Real(2)}});
  db->RollbackToSavepoint("S");
  db->ExecSQL("UPDATE TOWAR SET CENA = CENA * 2 WHERE ID = (SELECT MIN(ID) FROM TOWAR)");
  db->Commit();
  recorder.Detach(*db);
  const std::vector<std::string> written = contents();
  ASSERT_EQ(written.size(), 3u);
  // The lowest identifier had 1.25, which the update doubles to 2.5. The first 8 characters cover
  // ID, GRUPAID and CENA and leave the date out.
  EXPECT_EQ(written[0].substr(0, 8), "1|1|2.5|") << "the update after the rollback to the savepoint";

  db->Disconnect();
  admin("DROP DATABASE " + database + " WITH (FORCE)");
  // The copy was taken before the first insert, so the sequence also starts where it did and the
  // replay gets the identifiers 1 to 3 again.
  admin("CREATE DATABASE " + database + " TEMPLATE " + pristine);
  EXPECT_THROW(tarv::ora::TraceReplay{recorder.Steps()}, std::invalid_argument) << "a server step needs an opener";
  {
    // The opener ignores the text it is given and connects to the restored database. The block
    // ends the replay before db connects again.
    tarv::ora::TraceReplay replay(recorder.Steps(), [this](const std::string&) {
      return tarv::ora::OpenPostgresBackend(connection_, PgTestServer::kUser, PgTestServer::kPassword);
    });
    EXPECT_EQ(replay.Run(), 1) << "the duplicate key fails again";
  }
  db->Connect();
  // Identifiers, amounts and dates are compared as text, row by row, with what the recorded
  // session left behind.
  EXPECT_EQ(contents(), written);
  db->Disconnect();
  admin("DROP DATABASE " + pristine);
}

}  // namespace
}  // namespace tarv::test
