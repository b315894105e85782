#pragma once
// A fresh station database with the numbering unit loaded, its log going to
// the test's log folder, and the clock in March 2025.
#include <gtest/gtest.h>

#include <string>

#include "common/RegAccess.h"
#include "station/business/DokNrGen.h"
#include "station/business/DokNrGenDm.h"
#include "tests/common/RegistryTestDb.h"

namespace tarv::test {

class DokNrTest : public RegistryDbTest {
 protected:
  void SetUp() override {
    RegistryDbTest::SetUp();
    DokNrGenDmInitialization();
  }
  void TearDown() override {
    DokNrGenDmFinalization();
    RegistryDbTest::TearDown();
  }

  // A counter row as a test needs it; returns its ID.
  int64_t AddCounter(int32_t typ, int32_t subtyp, int32_t nr, int32_t rok, int32_t stan = 0, int32_t rodzaj = 0,
                     const std::string& pattern = {}) {
    session->ExecSQL(
        "insert into DokNrGnr (ID, DokTyp, DokSubTyp, DokBaseNr, ROK, RODZAJ, STAN, PATTERN) "
        "values (0, :T, :S, :N, :R, :K, :ST, :P)",
        {{"T", OraValue::Int(typ)}, {"S", OraValue::Int(subtyp)}, {"N", OraValue::Int(nr)}, {"R", OraValue::Int(rok)},
         {"K", OraValue::Int(rodzaj)}, {"ST", OraValue::Int(stan)}, {"P", OraValue::Text(pattern)}},
        true);
    return Int("select max(ID) from DokNrGnr");
  }
  // The last number of the current row (STAN 0) of a type and subtype.
  int64_t CurrentNr(int32_t typ, int32_t subtyp = 0) {
    return Int("select DokBaseNr from DokNrGnr where DokTyp = :T and DokSubTyp = :S and STAN = 0",
               {{"T", OraValue::Int(typ)}, {"S", OraValue::Int(subtyp)}});
  }
  // Rows of a type as "STAN ROK DokBaseNr" in that order, joined by "; ".
  std::string Rows(int32_t typ, int32_t subtyp = 0) {
    auto st = session->Prepare(
        "select STAN, ROK, DokBaseNr from DokNrGnr where DokTyp = :T and DokSubTyp = :S order by STAN, ROK");
    st->Bind("T", OraValue::Int(typ));
    st->Bind("S", OraValue::Int(subtyp));
    st->Execute();
    std::string out;
    while (st->Next()) {
      if (!out.empty()) out += "; ";
      for (int i = 0; i < 3; ++i) {
        if (i > 0) out += ' ';
        const auto n = WholeNumber(st->Column(i));
        out += n ? std::to_string(*n) : "null";
      }
    }
    return out;
  }
  // A value of the "\GLOBAL" registry view.
  void SetGlobal(const std::string& path, const std::string& ident, const std::string& value) {
    auto reg = CreateGlobalRegAccess();
    reg->SetDBSession(session.get());
    ASSERT_TRUE(reg->WriteString(path, ident, value));
  }
  std::string NumberingLog() const { return LogUtf8("GeneratorDok_2025-03-01.log"); }
};

}  // namespace tarv::test
