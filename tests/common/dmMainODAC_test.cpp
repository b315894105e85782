/*
 * Checks the main database module: its preset login, the copying of its session settings to
 * another session, and its transaction restart. The tests share the global dmMainODAC, which the
 * fixture destroys after each test so that none inherits another's connection.
 */
#include "common/dmMainODAC.h"

#include <gtest/gtest.h>

#include "tests/common/RegistryTestDb.h"

namespace {

class MainModuleTest : public tarv::test::RegistryDbTest {
 protected:
  void TearDown() override {
    // Runs before the base teardown and may be a second call: the copying test has already
    // finalized in its body.
    DmMainODACFinalization();
    RegistryDbTest::TearDown();
  }
};

TEST_F(MainModuleTest, CarriesNoPasswordOfItsOwn) {
  ComponentPtr<TdmMainODAC> m(Create<TdmMainODAC>(nullptr));
  EXPECT_EQ(m->OraSession->Username, "tarv");
  EXPECT_EQ(m->OraSession->Server, "localhost:1521/xe");
  EXPECT_TRUE(m->OraSession->Options.Direct);
  EXPECT_FALSE(m->OraSession->LoginPrompt);
  EXPECT_EQ(m->OraSession->Password, "");
  EXPECT_EQ(m->GetSession(), m->OraSession);
}

TEST_F(MainModuleTest, CopiesItsConnectionOnlyWhenTheHostHasOne) {
  auto target = Connect();
  // No main module exists yet, so the copy must leave the open target alone.
  CopyMainSessionSettings(target.get());
  EXPECT_TRUE(target->Connected());
  EXPECT_EQ(target->Server, kAddress);

  dmMainODAC = Create<TdmMainODAC>(nullptr);
  dmMainODAC->OraSession->Options.Direct = false;
  dmMainODAC->OraSession->SetConnectString(kConnect);
  auto other = CreateOwnerless<TOraSession>();
  other->LoginPrompt = true;
  other->Options.Direct = true;
  CopyMainSessionSettings(target.get());
  CopyMainSessionSettings(other.get());
  EXPECT_FALSE(target->Connected());
  EXPECT_FALSE(other->LoginPrompt);
  EXPECT_FALSE(other->Options.Direct);
  other->Connect();
  EXPECT_TRUE(other->Connected());

  DmMainODACFinalization();
  EXPECT_EQ(dmMainODAC, nullptr);
}

TEST_F(MainModuleTest, RestartingATransactionCommitsWhatWasDone) {
  dmMainODAC = Create<TdmMainODAC>(nullptr);
  TOraSession* s = dmMainODAC->OraSession;
  s->Options.Direct = false;
  s->SetConnectString(kConnect);
  s->Connect();

  dmMainODAC->RestartTransaction();
  EXPECT_TRUE(s->InTransaction());
  s->ExecSQL("UPDATE TablesVer SET MINVERSION = 127");
  dmMainODAC->RestartTransaction();
  EXPECT_TRUE(s->InTransaction());
  s->ExecSQL("UPDATE TablesVer SET MINVERSION = 128");
  // The second restart has committed 127 before opening a new transaction, so the rollback
  // discards only 128.
  dmMainODAC->Rollback();
  EXPECT_FALSE(s->InTransaction());
  EXPECT_EQ(Int("SELECT MINVERSION FROM TablesVer"), 127);
}

}  // namespace
