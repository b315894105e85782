#pragma once
// A fresh station database with currencies, tills and helpers to lay down
// receipt batches and to read back batches, issues and their links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/AppGlobals.h"
#include "station/business/Waluta.h"
#include "tests/common/RegistryTestDb.h"

namespace tarv::test {

class WalutaDbTest : public RegistryDbTest {
 protected:
  void SetUp() override {
    RegistryDbTest::SetUp();
    session->ExecSQL("insert into Waluta (WalutaID, Skrot, Nazwa) values (1, 'EUR', 'Euro')", {}, true);
    session->ExecSQL("insert into Waluta (WalutaID, Skrot, Nazwa) values (2, 'USD', 'Dolar')", {}, true);
    session->ExecSQL("insert into Kasa (ID, Nazwa) values (1, 'Kasa główna')", {}, true);
    session->ExecSQL("insert into Kasa (ID, Nazwa) values (2, 'Kasa nocna')", {}, true);
    CurrentUserDesc.ID = 7;
  }
  void TearDown() override {
    CurrentUserDesc = TRecUzytkownikDesc{};
    RegistryDbTest::TearDown();
  }

  // A committed receipt batch of day `day` of January 2025; `used` of it
  // already went to an earlier issue (a link of that size, issue 0).
  int64_t AddBatch(int32_t kasa, int32_t waluta, double kurs, double ilosc, int day, double used = 0) {
    session->ExecSQL(
        "insert into WalutaPrzych (WalutaPrzychID, WalutaID, Kurs, Ilosc, Zostalo, DokID, TypDokID, Data, KasaID, "
        "UserID, PozDokID) values (0, :W, :K, :I, :Z, 900, 1, :D, :KASA, 1, 1)",
        {{"W", OraValue::Int(waluta)},
         {"K", OraValue::Real(kurs)},
         {"I", OraValue::Real(ilosc)},
         {"Z", OraValue::Real(ilosc - used)},
         {"D", OraValue::Real(EncodeDate(2025, 1, day))},
         {"KASA", OraValue::Int(kasa)}},
        true);
    const int64_t id = Int("select max(WalutaPrzychID) from WalutaPrzych");
    if (used > 0)
      session->ExecSQL("insert into WalutaPrzychRozch (WalutaPrzychRozchID, WalutaPrzychID, WalutaRozchID, Ilosc) "
                       "values (0, :P, 0, :I)",
                       {{"P", OraValue::Int(id)}, {"I", OraValue::Real(used)}}, true);
    return id;
  }

  static std::string Num(const OraValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v.v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v.v)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.4f", *d);
      std::string s = buf;
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
      return s;
    }
    if (const auto* s = std::get_if<std::string>(&v.v)) return *s;
    return "null";
  }
  // Every row of sql, columns joined by " ", rows by "; ".
  std::string Rows(const std::string& sql, const SqlParams& params = {}) {
    auto st = session->Prepare(sql);
    for (const auto& [name, value] : params) st->Bind(name, value);
    st->Execute();
    std::string out;
    while (st->Next()) {
      if (!out.empty()) out += "; ";
      for (int i = 0; i < st->ColumnCount(); ++i) {
        if (i > 0) out += ' ';
        out += Num(st->Column(i));
      }
    }
    return out;
  }
  // Zostalo of every batch in the order they were made.
  std::string Zostalo() { return Rows("select Zostalo from WalutaPrzych order by WalutaPrzychID"); }
  // The issues as "WalutaID Kurs Ilosc DokID TypDokID KasaID PozDokID UserID".
  std::string Issues() {
    return Rows(
        "select WalutaID, Kurs, Ilosc, DokID, TypDokID, KasaID, PozDokID, UserID from WalutaRozch "
        "order by WalutaRozchID");
  }
  // Each batch's Zostalo plus what its links gave out equals what it received.
  void ExpectBatchesBalance() {
    EXPECT_EQ(Int("select count(*) from WalutaPrzych P where P.Zostalo + NVL((select sum(L.Ilosc) from "
                  "WalutaPrzychRozch L where L.WalutaPrzychID = P.WalutaPrzychID), 0) <> P.Ilosc"),
              0)
        << Rows("select WalutaPrzychID, Ilosc, Zostalo from WalutaPrzych");
    // And each issue row is what its links gave it.
    EXPECT_EQ(Int("select count(*) from WalutaRozch R where R.Ilosc <> NVL((select sum(L.Ilosc) from "
                  "WalutaPrzychRozch L where L.WalutaRozchID = R.WalutaRozchID), 0)"),
              0)
        << Rows("select WalutaRozchID, Ilosc from WalutaRozch");
  }
  // The in-memory positions as "WalutaID@Kurs:Ilosc/PozDokID Nazwa", in order.
  static std::string Positions(TdmWalutaObca& w) {
    TVirtualTable* t = w.PozWaluty();
    std::string out;
    for (t->First(); !t->Eof(); t->Next()) {
      if (!out.empty()) out += "; ";
      out += std::to_string(t->FieldByName("WalutaID")->AsInteger()) + "@" +
             Num(OraValue::Real(t->FieldByName("Kurs")->AsFloat())) + ":" +
             Num(OraValue::Real(t->FieldByName("Ilosc")->AsCurrency().ToDouble())) + "/" +
             std::to_string(t->FieldByName("PozDokID")->AsInteger());
      const std::string nazwa = t->FieldByName("Nazwa")->AsString();
      if (!nazwa.empty()) out += " " + nazwa;
    }
    return out;
  }

  ComponentPtr<TdmWalutaObca> NewWaluta(int32_t kasa, int32_t dokID = 50, int32_t typ = kTypDokPrzesMK) {
    auto w = CreateOwnerless<TdmWalutaObca>();
    w->SetOraSession(session.get());
    w->Nowy();
    w->SetKasaID(kasa);
    w->SetDokID(dokID);
    w->SetTypDokID(typ);
    w->SetData(EncodeDateTime(2025, 3, 1, 9, 0, 0, 0));
    return w;
  }
};

inline Currency Qty(double v) { return Currency::FromDouble(v); }

}  // namespace tarv::test
