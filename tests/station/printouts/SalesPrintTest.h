#pragma once
// Fixture of the sales-document printouts: a fresh station database that
// the host's main module (dmMainODAC) uses, the printout registry with the
// units loaded, the test templates of this folder, and the test renderer as
// the print engine. Golden outputs live in golden/ (code page 1250, byte
// for byte); TARV_UPDATE_GOLDEN=1 rewrites them from the current output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/AppGlobals.h"
#include "common/dmMainODAC.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintTempList.h"
#include "tests/common/RegistryTestDb.h"
#include "tests/support/TestRenderer.h"

namespace tarv::test {

class SalesPrintTest : public RegistryDbTest {
 protected:
  void SetUp() override {
    RegistryDbTest::SetUp();
    PrintTempListInitialization();
    PrintEntryInitialization();
    std::filesystem::create_directories(outDir);
    PTDir = std::string(TARV_TEMPLATES_DIR) + "/";
    PTTempDir = outDir.string();
    main = new TdmMainODAC(nullptr);
    ownSession = main->OraSession;
    main->OraSession = session.get();
    dmMainODAC = main;
    PrintEngine = &engine;
  }
  void TearDown() override {
    PrintEngine = nullptr;
    dmMainODAC = nullptr;
    main->OraSession = ownSession;
    delete main;
    PrintEntryFinalization();
    PrintTempListFinalization();
    PTDir.clear();
    PTTempDir.clear();
    RegistryDbTest::TearDown();
  }

  void Exec(const std::string& sql, const SqlParams& params = {}) {
    std::vector<std::pair<std::string, OraValue>> p(params.begin(), params.end());
    session->ExecSQL(sql, p, true);
  }

  // Renders printout id with data; the output file's bytes.
  std::string Render(uint16_t id, void* data, int32_t expected = 0) {
    const std::string file = (outDir / ("p" + std::to_string(id) + ".txt")).string();
    EXPECT_EQ(RenderToFile(engine, id, data, file), expected);
    return ReadFileBytes(file);
  }

  // Compares with golden/<name> (or writes it when asked to).
  void ExpectGolden(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = std::filesystem::path(TARV_GOLDEN_DIR) / name;
    const char* update = std::getenv("TARV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      WriteFileBytes(file, bytes);
      return;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(bytes, ReadFileBytes(file)) << name;
  }

  TestRenderer engine;
  TdmMainODAC* main = nullptr;
  TOraSession* ownSession = nullptr;
  std::filesystem::path outDir = tmp / "out";
};

}  // namespace tarv::test
