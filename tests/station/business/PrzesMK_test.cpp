/*
 * Checks how a transfer between two tills is stored, loaded, changed and printed. The fixture
 * builds an unsaved transfer from till 1 to till 2, the tests add currency positions and call
 * Insert or Update, and the tables are read back through SQL. Insert joins three things that must
 * stand or fall together: the PrzesMK row, the number from the DokNrGnr counter and the currency
 * issue with its receipt.
 */
#include "station/business/PrzesMK.h"

#include <gtest/gtest.h>

#include <string>

#include "station/business/DokNrGen.h"
#include "station/business/DokNrGenDm.h"
#include "station/print/PrintEngine.h"
#include "tests/station/business/WalutaTestDb.h"

namespace tarv::test {
namespace {

class PrzesMKTest : public WalutaDbTest {
 protected:
  void SetUp() override {
    WalutaDbTest::SetUp();
    DokNrGenDmInitialization();
  }
  void TearDown() override {
    DokNrGenDmFinalization();
    WalutaDbTest::TearDown();
  }

  // Leaves the document number and the currency positions unset. The raw amount counts
  // ten-thousandths, so 1234500 is the 123.45 that Transfers prints.
  ComponentPtr<TePrzesMK> NewTransfer() {
    auto t = CreateOwnerless<TePrzesMK>();
    t->SetSession(session.get());
    t->SetData(EncodeDateTime(2025, 3, 1, 8, 30, 0, 0));
    t->SetKasaIDOd(1);
    t->SetKasaIDDo(2);
    t->SetUzytkownikID(5);
    t->SetKwota(Currency::FromRaw(1234500));
    return t;
  }
  // What another station sees committed.
  int64_t OtherInt(const std::string& sql) { return std::get<int64_t>(FirstValue(*Connect(), sql).v); }
  std::string Transfers() { return Rows("select NRDOK, UZYTKOWNIKID, KASAIDOD, KASAIDDO, KWOTA from PrzesMK"); }
  // The last number given out for document type 60. NVL turns an empty counter into 0, so 0 means
  // that no number was stored.
  int64_t Counter() { return Int("select NVL(max(DokBaseNr), 0) from DokNrGnr where DokTyp = 60 and STAN = 0"); }
};

TEST_F(PrzesMKTest, InsertOutsideATransactionCommitsTheRowTheNumberAndTheCurrency) {
  AddBatch(1, 1, 4.10, 100, 2);
  AddBatch(1, 1, 4.20, 80, 3);
  auto t = NewTransfer();
  // Rate 0 lets the issue take the batches' own rates: 150 is 100 from the batch at 4.10 and 50
  // from the one at 4.20.
  t->Waluta()->DodajPozycje(1, Qty(150), 0, 1, false);
  const int32_t id = t->Insert();
  EXPECT_GT(id, 0);
  EXPECT_EQ(t->ID(), id);
  EXPECT_EQ(t->NrDok(), "1/0000/25");
  EXPECT_FALSE(session->InTransaction());
  EXPECT_FALSE(session->HasPendingWork());
  EXPECT_EQ(OtherInt("select count(*) from PrzesMK"), 1);
  EXPECT_EQ(Transfers(), "1/0000/25 5 1 2 123.45");
  EXPECT_EQ(Counter(), 1);
  // The currency left the source till and entered the target till at the
  // rates it left with, all under the transfer's own identifier.
  const SqlParams dok{{"ID", OraValue::Int(id)}};
  EXPECT_EQ(Rows("select KasaID, Kurs, Ilosc from WalutaRozch where DokID = :ID and TypDokID = 109 "
                 "order by WalutaRozchID",
                 dok),
            "1 4.1 100; 1 4.2 50");
  EXPECT_EQ(Rows("select KasaID, Kurs, Ilosc, Zostalo from WalutaPrzych where DokID = :ID and TypDokID = 109 "
                 "order by WalutaPrzychID",
                 dok),
            "2 4.1 100 100; 2 4.2 50 50");
  ExpectBatchesBalance();

  auto back = NewTransfer();
  back->Waluta()->SetDokID(id);
  back->Waluta()->SetTypDokID(kTypDokPrzesMK);
  back->Waluta()->WczytajWaluteRozch(true);
  EXPECT_EQ(Positions(*back->Waluta()), "1@4.1:100/1 EUR; 1@4.2:50/1 EUR");
  EXPECT_EQ(back->Waluta()->KasaID(), 1);
}

TEST_F(PrzesMKTest, InsertInsideTheCallersTransactionLeavesTheEndToTheCaller) {
  AddBatch(1, 1, 4.10, 100, 2);
  // The rollback run comes first: the commit run can only get 1/0000/25 and leave 90 in the batch
  // if the first run gave back both its number and its 10 units.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    auto t = NewTransfer();
    t->Waluta()->DodajPozycje(1, Qty(10), 0, 1, false);
    session->StartTransaction();
    t->Insert();
    EXPECT_TRUE(session->InTransaction());
    EXPECT_EQ(OtherInt("select count(*) from PrzesMK"), 0);
    commit ? session->Commit() : session->Rollback();
  }
  EXPECT_EQ(Transfers(), "1/0000/25 5 1 2 123.45");
  EXPECT_EQ(Counter(), 1) << "the rolled-back number is handed out again";
  EXPECT_EQ(Zostalo(), "90; 10");
  ExpectBatchesBalance();
}

TEST_F(PrzesMKTest, AFailingCurrencyStepLeavesNoTransferNumberOrBatchChange) {
  AddBatch(1, 1, 4.10, 100, 2);
  for (bool callers : {false, true}) {
    SCOPED_TRACE(callers ? "in the caller's transaction" : "in its own");
    auto t = NewTransfer();
    // A number set beforehand shows that a failed Insert leaves the object's old number in place.
    t->SetNrDok("przed");
    // Both positions draw on the same 100: the first takes 60, the second finds 40 where it needs
    // 60 and fails, so the first has to be undone as well.
    t->Waluta()->DodajPozycje(1, Qty(60), 0, 1, false);
    t->Waluta()->DodajPozycje(1, Qty(60), 4.5, 2, false);
    if (callers) session->StartTransaction();
    try {
      t->Insert();
      ADD_FAILURE() << "no error";
    } catch (const EWaluta& e) {
      EXPECT_EQ(e.Message(), "WalutaObca.ZapiszRozchód Brak Waluty do rozchodowania");
    }
    // The failed Insert does not end a transaction it did not start; rolling back stays the
    // caller's job.
    if (callers) {
      EXPECT_TRUE(session->InTransaction());
      session->Rollback();
    }
    EXPECT_FALSE(session->HasPendingWork());
    EXPECT_EQ(t->ID(), 0);
    EXPECT_EQ(t->NrDok(), "przed");
    EXPECT_EQ(Transfers(), "");
    EXPECT_EQ(Counter(), 0);
    EXPECT_EQ(Zostalo(), "100");
    EXPECT_EQ(Issues(), "");
    ExpectBatchesBalance();
  }
}

// Another station stores a number between this transfer's proposal and its
// store: the counter's year turns, so the proposal is 1 and the number
// stored 2, which the transfer must carry.
TEST_F(PrzesMKTest, TheTransferCarriesTheNumberTheCounterStored) {
  // A counter left at 7 in 2024 makes the numbering start again at 1 for the 2025 transfer.
  session->ExecSQL(
      "insert into DokNrGnr (ID, DokTyp, DokSubTyp, DokBaseNr, ROK, RODZAJ, STAN) values (0, 60, 0, 7, 2024, 0, 0)", {},
      true);
  auto other = Connect();
  bool done = false;
  session->OnTrace = [&](const OraTraceEvent& e) {
    // Reacts once, to the statement containing ORDER BY ID. The generator below runs on the other
    // connection, so its own statements do not come back through this hook.
    if (done || e.kind != OraTraceEvent::Kind::Statement || e.sql.find("ORDER BY ID") == std::string::npos) return;
    done = true;  // the proposal is made; the archive look-up follows
    TDokNrGen gen(other.get());
    std::string nr;
    ASSERT_EQ(gen.GetNewDokNr(kDokTypPrzesMK, 0, nr), 1);
    EXPECT_EQ(nr, "1/0000/25");
  };
  auto t = NewTransfer();
  t->Insert();
  // The hook refers to local variables, so it is removed before they go out of scope.
  session->OnTrace = nullptr;
  ASSERT_TRUE(done);
  EXPECT_EQ(t->NrDok(), "2/0000/25");
  EXPECT_EQ(Transfers(), "2/0000/25 5 1 2 123.45");
}

TEST_F(PrzesMKTest, ATransferWithoutCurrencyWritesTheRowAndTheNumberOnly) {
  auto t = NewTransfer();
  t->Insert();
  EXPECT_EQ(Transfers(), "1/0000/25 5 1 2 123.45");
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(Int("select count(*) from WalutaRozch") + Int("select count(*) from WalutaPrzych"), 0);
}

TEST_F(PrzesMKTest, GetByIDLoadsEveryValueAndUpdateWritesThemBack) {
  auto t = NewTransfer();
  const int32_t id = t->Insert();

  auto read = NewTransfer();
  // Wipes two of the preset values so that a match below must come from the loaded row.
  read->SetKwota(Currency());
  read->SetKasaIDOd(0);
  ASSERT_TRUE(read->GetByID(id));
  EXPECT_EQ(read->ID(), id);
  EXPECT_EQ(read->NrDok(), "1/0000/25");
  EXPECT_EQ(read->Data(), tarv::ora::RoundToSecond(EncodeDateTime(2025, 3, 1, 8, 30, 0, 0)));
  EXPECT_EQ(read->UzytkownikID(), 5);
  EXPECT_EQ(read->KasaIDOd(), 1);
  EXPECT_EQ(read->KasaIDDo(), 2);
  EXPECT_EQ(read->Kwota().Raw(), 1234500);
  EXPECT_FALSE(read->oqPrzesMK->Active());

  // No such transfer: false, and the values stay.
  EXPECT_FALSE(read->GetByID(id + 100));
  EXPECT_EQ(read->ID(), id);
  EXPECT_EQ(read->KasaIDOd(), 1);

  read->SetKwota(Currency::FromInt(50));
  read->SetKasaIDDo(1);
  read->SetNrDok("R/1");
  read->Update();
  EXPECT_FALSE(session->HasPendingWork());
  EXPECT_EQ(Transfers(), "R/1 5 1 1 50");
  // Inside the caller's transaction it only joins it.
  session->StartTransaction();
  read->SetKwota(Currency::FromInt(60));
  read->Update();
  // Had Update committed by itself, the amount would now read 60 instead of 50.
  session->Rollback();
  EXPECT_EQ(Transfers(), "R/1 5 1 1 50");
}

TEST_F(PrzesMKTest, PrintingWithoutARendererReportsFailure) {
  // The false results below depend on there being no engine, so that is checked first.
  ASSERT_EQ(PrintEngine, nullptr);
  auto t = NewTransfer();
  EXPECT_FALSE(t->Drukuj(""));
  EXPECT_FALSE(t->Drukuj("LPT1"));
}

}  // namespace
}  // namespace tarv::test
