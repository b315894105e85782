#pragma once
// A schema with a few tables shaped like the system's, a connected session
// and an owner for the components under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "tests/platform/ora/OraEngineFixture.h"

namespace tarv::test {

class ComponentTest : public OraEngineTest {
 protected:
  void SetUp() override {
    OraEngineTest::SetUp();
    db = Connect();
    for (const char* ddl : {
             // Identifier assigned by the database, as the system's tables have it.
             "CREATE TABLE KONTRAHENT (ID NUMBER(10) PRIMARY KEY, NAZWA VARCHAR2(60), NIP VARCHAR2(60), "
             "DATA DATE, KWOTA NUMBER(14,4), AKTYWNY NUMBER(1) DEFAULT 1, CENTRALAID NUMBER(10))",
             "CREATE SEQUENCE SEQ_KONTRAHENT",
             "CREATE IDENTITY TRIGGER TRIG_KONTRAHENT ON KONTRAHENT (ID) FROM SEQ_KONTRAHENT",
             // No primary key: rows are addressed by the key fields a query names.
             "CREATE TABLE GRUPY (GK_NAZWA VARCHAR2(60), GK_NR VARCHAR2(10))",
         })
      db->ExecSQL(ddl);
  }

  // A component owned by the test's module, on the test's session.
  template <class T>
  T* Make(const std::string& sql = {}) {
    T* c = Create<T>(module.get());
    c->Session = db.get();
    if (!sql.empty()) c->SQL = sql;
    return c;
  }

  // Inserts a counterparty through the engine and returns its identifier.
  int64_t AddKontrahent(const std::string& nazwa, int64_t centralaId = 0, int aktywny = 1) {
    auto st = db->Prepare(
        "INSERT INTO KONTRAHENT (ID, NAZWA, AKTYWNY, CENTRALAID) VALUES (0, :N, :A, :C) RETURNING ID INTO :ID");
    st->Bind("N", OraValue::Text(nazwa));
    st->Bind("A", OraValue::Int(aktywny));
    st->Bind("C", centralaId ? OraValue::Int(centralaId) : OraValue::Null());
    st->Execute(true);
    return std::get<int64_t>(st->OutValue("ID").v);
  }

  // Names of the committed counterparties, as a second session sees them.
  std::vector<std::string> CommittedNames() {
    auto other = Connect();
    auto st = other->Prepare("SELECT NAZWA FROM KONTRAHENT ORDER BY ID");
    st->Execute();
    std::vector<std::string> out;
    while (st->Next()) {
      OraValue v = st->Column(0);
      out.push_back(v.IsNull() ? "<null>" : std::get<std::string>(v.v));
    }
    st->Close();
    return out;
  }

  ComponentPtr<TOraSession> db;
  // Declared after the session: freed first, with every component it owns.
  ComponentPtr<TComponent> module = CreateOwnerless<TComponent>();
};

}  // namespace tarv::test
