/*
 * Checks the Polish texts that go onto station documents: amounts in words, names and titles for
 * document codes, and blocks put together from database rows and registry settings. The first
 * tests call functions on plain arguments. The later ones use a fixture that puts an in-memory row
 * store behind the global DBAccessPool and writes settings through the session of its base
 * fixture. The functions under test reach their data through the globals DBAccessPool, GlobalReg
 * and dmMainODAC, so each test decides which of them are set, and TearDown clears them before the
 * objects behind them go away.
 */
#include "station/print/DocumentTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "common/AppGlobals.h"
#include "common/DBAccessPool.h"
#include "common/RecTypes.h"
#include "common/RegAccess.h"
#include "common/RegAccessWrapper.h"
#include "common/dmMainODAC.h"
#include "platform/win/CodePage.h"
#include "tests/common/RegistryTestDb.h"

namespace {

// ---------------------------------------------------------------- amounts

TEST(KwotaSlownieTest, AmountsInWords) {
  struct Case {
    int64_t raw;  // ten-thousandths
    const char* words;
  };
  // Four decimals are rounded to two before wording: raw 150 is 1.5 gr and gives 2, raw 250 is 2.5
  // gr and also gives 2, while 251 is past the half and gives 3. The largest int64_t is
  // 922337203685477.5807, so its last group reads 58 gr. The minus sign stays even when the whole
  // part is zero, as -150 shows.
  const Case cases[] = {
      {12345600, "jeden tys. dwieście trzydzieści cztery zł pięćdziesiąt sześć gr"},
      {500, "zero zł pięć gr"},
      {100000, "dziesięć zł zero gr"},
      {0, "zero zł zero gr"},
      {10000, "jeden zł zero gr"},
      {1110000, "sto jedenaście zł zero gr"},
      // Halves of a grosz go to the even neighbour.
      {50, "zero zł zero gr"},
      {150, "zero zł dwa gr"},
      {250, "zero zł dwa gr"},
      {251, "zero zł trzy gr"},
      // Groups of zeros name nothing.
      {10000000000, "jeden mln zł zero gr"},
      {20000000000000, "dwa mld zł zero gr"},
      {10000010000, "jeden mln jeden zł zero gr"},
      // Past the old 32-bit limit of 21 474 836.47.
      {214748364800, "dwadzieścia jeden mln czterysta siedemdziesiąt cztery tys. osiemset trzydzieści sześć zł "
                     "czterdzieści osiem gr"},
      {std::numeric_limits<int64_t>::max(),
       "dziewięćset dwadzieścia dwa bln trzysta trzydzieści siedem mld dwieście trzy mln sześćset "
       "osiemdziesiąt pięć tys. czterysta siedemdziesiąt siedem zł pięćdziesiąt osiem gr"},
      {-125000, "minus dwanaście zł pięćdziesiąt gr"},
      {-150, "minus zero zł dwa gr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KwotaSlownie(Currency::FromRaw(c.raw)), c.words) << c.raw;
  }
}

TEST(KwotaSlownieTest, CurrencyNames) {
  // The raw argument here counts hundredths, not ten-thousandths: 1519 is 15 and 19. The currency
  // name picks both unit words, and USD is expected to read as zł and gr. With an empty name the
  // hundredths are left out and the text ends in a space.
  EXPECT_EQ(KwotaSlownieGr(1500, "EUR"), "piętnaście EUR zero c");
  EXPECT_EQ(KwotaSlownieGr(1519, "EUR"), "piętnaście EUR dziewiętnaście c");
  EXPECT_EQ(KwotaSlownieGr(1500, "USD"), "piętnaście zł zero gr");
  EXPECT_EQ(KwotaSlownieGr(1500, ""), "piętnaście ");
  EXPECT_EQ(KwotaSlownieGr(7, ""), "zero ");
  // rfind with position 0 tests for a prefix only. The smallest int64_t has no positive
  // counterpart, so its sign cannot be dropped by plain negation in the same type; 92 of the
  // highest group must still come out.
  EXPECT_EQ(KwotaSlownieGr(std::numeric_limits<int64_t>::min(), "").rfind("minus dziewięćdziesiąt dwa bld ", 0),
            0u);
}

// ---------------------------------------------------------------- documents

TEST(DokTextsTest, KindsSymbolsAndTitles) {
  // The second code refines the first: W is a cash issue with WG and a credit issue when it is
  // empty. A second code that MP does not know falls to its general text, and an unknown first
  // code comes back bare, without a dash.
  EXPECT_EQ(GetDokRodzajOpis("W", "WG"), "W - Wydanie gotówkowe WZ");
  EXPECT_EQ(GetDokRodzajOpis("W", ""), "W - Wydanie kredytowe WZ");
  EXPECT_EQ(GetDokRodzajOpis("MN", "I"), "MN - Inwentaryzacja -");
  EXPECT_EQ(GetDokRodzajOpis("MP", "A"), "MP - Korekta dostawy");
  EXPECT_EQ(GetDokRodzajOpis("MP", "X"), "MP - Inne przychody");
  EXPECT_EQ(GetDokRodzajOpis("CK", "PW"), "CK - Korekta dostawy wewnętrznej");
  EXPECT_EQ(GetDokRodzajOpis("K2", ""),
            "K2 - Korekta fakturowanej sprzedaży na karty płatnicze dla firm z grupy kapitałowej Kvr");
  EXPECT_EQ(GetDokRodzajOpis("FFI", "x"), "FFI - Flota obca");
  EXPECT_EQ(GetDokRodzajOpis("ZQ", ""), "ZQ");
  EXPECT_EQ(GetDokRodzajOpis("w", "WG"), "w");  // codes compare exactly

  EXPECT_EQ(GetDokTypSymbol(1), "FV");
  EXPECT_EQ(GetDokTypSymbol(59), "F pf");
  EXPECT_EQ(GetDokTypSymbol(65), "AF");
  EXPECT_EQ(GetDokTypSymbol(2), "**");

  // The title of type 1 depends on the date. The two checks sit on either side of midnight at the
  // end of 2012, so a boundary moved by one day fails one of them.
  EXPECT_EQ(GetDokTytul(1, EncodeDateTime(2012, 12, 31, 23, 59, 59, 0)), "FAKTURA VAT");
  EXPECT_EQ(GetDokTytul(1, EncodeDate(2013, 1, 1)), "FAKTURA");
  EXPECT_EQ(GetDokTytul(45, EncodeDate(2020, 1, 1)), "KOREKTA ROZCHODÓW - PPRZYCHÓD SUROWCÓW");
  EXPECT_EQ(GetDokTytul(21, EncodeDate(2020, 1, 1)), "NIE ZDEFINIOWANY");
}

TEST(DokTextsTest, AddressPieces) {
  EXPECT_EQ(GetUlicaPrefix("anything"), "ul. ");
  // Outer blanks are trimmed before the wording is added, so a value of blanks only yields an
  // empty text and not a lone "Poczta" with its comma.
  EXPECT_EQ(GetPocztaText("  Kraków 1 "), " Poczta Kraków 1, ");
  EXPECT_EQ(GetPocztaText("   "), "");
}

// ---------------------------------------------------------------- rows and settings

// Rows kept as raw records per pool table, as the host's access objects
// would fill them.
using RowStore = std::map<uint16_t, std::map<int32_t, std::vector<uint8_t>>>;

// Answers reads for one table out of the shared row store. It keeps a reference, so the store must
// outlive every access object made from it.
class StoreAccess : public TKeltDBAccess {
 public:
  StoreAccess(RowStore& store, uint16_t table) : store_(store), table_(table) {}
  bool Read(void* Rec) override {
    // The caller passes the key inside the record itself, in its first four bytes, and the found
    // row then overwrites that same buffer.
    int32_t id = 0;
    std::memcpy(&id, Rec, sizeof id);
    // Indexing creates an empty map for a table without rows, so an unknown table behaves like a
    // missing row.
    const auto& rows = store_[table_];
    auto it = rows.find(id);
    // On a miss the caller's record stays as it was; only the result tells it that nothing was
    // read.
    if (it == rows.end()) return false;
    // The length comes from the stored row, so the caller's buffer must be at least that large.
    std::memcpy(Rec, it->second.data(), it->second.size());
    return true;
  }

 private:
  RowStore& store_;
  uint16_t table_;
};

class StorePool : public TDBAccessPool {
 public:
  explicit StorePool(RowStore& store) : store_(store) {}

 protected:
  TKeltDBAccess* MakeAccess(uint16_t TableNo, int32_t) override { return new StoreAccess(store_, TableNo); }

 private:
  RowStore& store_;
};

// Takes a snapshot of the record's memory, which lets SetUp change k and store it again without
// touching the first row. Rec must be trivially copyable.
template <typename Rec>
std::vector<uint8_t> Bytes(const Rec& rec) {
  std::vector<uint8_t> b(sizeof rec);
  std::memcpy(b.data(), &rec, sizeof rec);
  return b;
}

// A row of id, then one length-prefixed code-page text at offset at.
std::vector<uint8_t> TextRowBytes(size_t size, int32_t id, size_t at, const std::string& utf8) {
  // Bytes outside the id and the text stay zero. There is no bounds check, so at + 1 plus the text
  // length must fit into size.
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), &id, sizeof id);
  const std::string cp = tarv::win::Utf8ToCp1250(utf8);
  // The prefix counts code-page bytes, not UTF-8 bytes: "Gotówka" takes 8 bytes in UTF-8 but is
  // stored with length 7. One byte holds it, so the text may have at most 255.
  b[at] = static_cast<uint8_t>(cp.size());
  std::memcpy(b.data() + at + 1, cp.data(), cp.size());
  return b;
}

class DokTextsDbTest : public tarv::test::RegistryDbTest {
 protected:
  void SetUp() override {
    RegistryDbTest::SetUp();
    pool_ = std::make_unique<StorePool>(rows);
    DBAccessPool = pool_.get();

    TRecKontrahent k{};
    k.ID = 7;
    k.Nazwa.Set("Transport Łódź");
    k.UlicaNumer.Set("Długa 5");
    k.Miejscowosc.Set("Łódź");
    k.KodPoczt.Set("90-001");
    k.Poczta.Set("");
    k.NIP.Set("725-000-00-00");
    k.BankID = 3;
    k.Konto.Set("11 2222");
    // Contractor 7 has bit 256 set and contractor 8 does not, while both keep bit 1. CzyFaktoring
    // is expected to be true for 7 alone.
    k.Opcje = 256 | 1;
    rows[1][7] = Bytes(k);
    // Contractor 8 inherits the remaining fields of 7, so the two supplier texts can differ only
    // through the post office and the bank. The blanks around Zgierz are kept in the row.
    k.ID = 8;
    k.Poczta.Set(" Zgierz ");
    k.BankID = 99;  // no such bank
    k.Opcje = 1;
    rows[1][8] = Bytes(k);

    auto u = std::make_unique<TRecUzytkownik>();
    u->ID = 4;
    u->Imie.Set("Józef");
    u->Nazwisko.Set("Żak");
    rows[8][4] = Bytes(*u);

    rows[39][3] = TextRowBytes(76, 3, 4, "Bank Śląski ");
    rows[64][2] = TextRowBytes(84, 2, 5, "Gotówka");
    rows[81][5] = TextRowBytes(184, 5, 37, "EL 12345");
  }

  void TearDown() override {
    // The order matters: each global is cleared before the object it points to is freed, and the
    // registry view goes before the base class tears down the session that it borrows.
    GlobalReg = nullptr;
    wrapper_.reset();
    DmMainODACFinalization();
    DBAccessPool = nullptr;
    pool_.reset();
    RegistryDbTest::TearDown();
  }

  std::unique_ptr<TRegAccess> View() {
    auto v = CreateGlobalRegAccess();
    v->SetDBSession(session.get());
    return v;
  }
  // A failed ASSERT leaves only this helper, not the calling test, which goes on with the setting
  // unwritten.
  void Set(const std::string& section, const std::string& ident, const std::string& value) {
    ASSERT_TRUE(View()->WriteString(section, ident, value));
  }
  // GlobalReg as the station program sets it.
  void UseGlobalReg() {
    // The wrapper takes over the view, and the fixture owns the wrapper; GlobalReg only borrows it
    // until TearDown.
    wrapper_ = std::make_unique<TRegAccessWrapper>(View());
    GlobalReg = wrapper_.get();
  }
  // No GlobalReg: new views bind to the host's main session.
  void UseMainSession() {
    dmMainODAC = Create<TdmMainODAC>(nullptr);
    dmMainODAC->OraSession->Options.Direct = false;
    dmMainODAC->OraSession->SetConnectString(kConnect);
    dmMainODAC->OraSession->Connect();
  }

  // Declared before pool_ and therefore destroyed after it, because the pool holds a reference to
  // these rows.
  RowStore rows;

 private:
  std::unique_ptr<StorePool> pool_;
  std::unique_ptr<TRegAccessWrapper> wrapper_;
};

TEST_F(DokTextsDbTest, RowsThroughThePool) {
  EXPECT_EQ(GetUzytkownikNazwa(4), "Józef Żak");
  EXPECT_EQ(GetUzytkownikNazwa(5), "");
  EXPECT_EQ(GetFormaPlNazwa(2), "Gotówka");
  EXPECT_EQ(GetFormaPlNazwa(3), "");
  EXPECT_EQ(GetAutoNrRej(5), "EL 12345");
  EXPECT_TRUE(CzyFaktoring(7));
  EXPECT_FALSE(CzyFaktoring(8));
  EXPECT_FALSE(CzyFaktoring(9));

  // With no post office the postcode stands before the town. With one, it moves behind the town,
  // next to the post office, whose own leading blank makes the double space for contractor 8. Bank
  // 99 has no row, so only the account number remains.
  EXPECT_EQ(GetDostawcaDane(7),
            "Nazwa : Transport Łódź@ Adres : Długa 5 90-001 Łódź@NIP : 725-000-00-00@Konto : Bank Śląski 11 2222");
  EXPECT_EQ(GetDostawcaDane(8),
            "Nazwa : Transport Łódź@ Adres : Długa 5 Łódź 90-001  Zgierz @NIP : 725-000-00-00@Konto : 11 2222");
  EXPECT_EQ(GetDostawcaDane(9), "Dostawca :");
  // Every pool holder was given back.
  for (uint16_t table : {1, 8, 39, 64, 81}) EXPECT_EQ(DBAccessPool->Holders(table, kPoolModeReadOnly), -1) << table;

  // Without a pool the functions give the same results as for a missing row.
  DBAccessPool = nullptr;
  EXPECT_EQ(GetUzytkownikNazwa(4), "");
  EXPECT_EQ(GetDostawcaDane(7), "Dostawca :");
}

TEST_F(DokTextsDbTest, BlocksThroughGlobalRegSkipMissingValues) {
  Set("QMV", "Nazwa", "QMV S.A.");
  Set("QMV", "NIP", "111");
  Set("QMV", "BankKonto", "PL00");
  Set("Ajent", "FaktoringKonto", "FAKT 1");
  Set("Ajent", "Nazwa", "Ajent Sp.");
  Set("Ajent", "Telefon", "555");
  Set("Ajent", "BankKonto", "AJ 2");
  Set("Dokumenty", "Miasto", "Płock");
  EXPECT_EQ(GetSprzedawcaDane(), "");  // no GlobalReg
  UseGlobalReg();

  // Three of the seller's values are set, so two separators appear; unset values take their
  // separator with them on this path.
  EXPECT_EQ(GetSprzedawcaDane(), "QMV S.A.@111@PL00");
  EXPECT_EQ(GetAjentDane(7), "Ajent Sp.@555@FAKT 1");  // factored
  EXPECT_EQ(GetAjentDane(8), "Ajent Sp.@555@AJ 2");
  EXPECT_EQ(GetFlotaDane(7), "");
  EXPECT_EQ(GetDokumentyMiasto(), "Płock");

  // An emptied factoring account sends even a factored contractor back to the ordinary bank
  // account.
  Set("Ajent", "FaktoringKonto", "");
  EXPECT_EQ(GetAjentDane(7), "Ajent Sp.@555@AJ 2");
}

TEST_F(DokTextsDbTest, BlocksThroughANewViewNeedItsSession) {
  Set("FlotaKeltoDane", "FlotaFaktoringKonto", "FF 1");
  Set("FlotaKeltoDane", "FlotaNazwa", "Flota");
  Set("FlotaKeltoDane", "FlotaBankKonto", "FB 2");
  Set("Dokumenty", "Miasto", "Płock");
  Set("Dokumenty", "RODOInfo", "Administratorem danych jest ...");

  // No session to read with: the view says so and the block stays empty
  // instead of printing bare separators.
  EXPECT_EQ(GetFlotaDane(7), "");
  EXPECT_EQ(GetAjentDane(8), "");
  EXPECT_EQ(GetDokumentyMiasto(), "");
  EXPECT_EQ(GetRODOInfo(), "");
  EXPECT_NE(RegLog().find("Rejestr \\GLOBAL: brak sesji bazy danych"), std::string::npos);

  UseMainSession();
  // On this path unset values keep their separators: the block has five places, of which only the
  // name and the account are filled. With no values at all, four bare separators remain, as the
  // agent block shows.
  EXPECT_EQ(GetFlotaDane(7), "Flota@@@@FF 1");
  EXPECT_EQ(GetFlotaDane(8), "Flota@@@@FB 2");
  EXPECT_EQ(GetAjentDane(8), "@@@@");
  EXPECT_EQ(GetDokumentyMiasto(), "Płock");
  EXPECT_EQ(GetRODOInfo(), "Administratorem danych jest ...");
  EXPECT_EQ(GetSprzedawcaDane(), "");  // the seller block has no fallback
}

}  // namespace
