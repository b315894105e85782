#pragma once
// Printout suites of this folder: a fresh station database, the host main
// module connected to it, the global settings view, the test templates of
// this folder and the test renderer as the print engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintTempList.h"
#include "tests/common/RegistryTestDb.h"
#include "tests/support/TestRenderer.h"

namespace tarv::test {

class PrintoutDbTest : public RegistryDbTest {
 protected:
  void SetUp() override {
    RegistryDbTest::SetUp();
    PrintTempListInitialization();
    PTDir = std::string(TARV_TEMPLATES_DIR) + "/";
    PrintEngine = &engine;
    dmMainODAC = Create<TdmMainODAC>(nullptr);
    dmMainODAC->OraSession->Options.Direct = false;
    dmMainODAC->OraSession->SetConnectString(kConnect);
    dmMainODAC->OraSession->Connect();
    settings = CreateGlobalRegAccess();
    settings->SetDBSession(session.get());
    AppGlobalRegAccess = settings.get();
  }
  void TearDown() override {
    AppGlobalRegAccess = nullptr;
    settings.reset();
    CurrentUserRights = {};
    DmMainODACFinalization();
    PrintEngine = nullptr;
    PTDir.clear();
    PrintTempListFinalization();
    RegistryDbTest::TearDown();
  }

  // Statements on the station database, committed.
  void Exec(const std::vector<std::string>& sql, const SqlParams& params = {}) {
    for (const std::string& s : sql) session->ExecSQL(s, params);
    session->Commit();
  }
  void Setting(const std::string& path, const std::string& ident, bool value) {
    ASSERT_TRUE(settings->WriteBool(path, ident, value));
  }

  // Printout id rendered with data; the output as 8-bit text.
  std::string Render(uint16_t id, void* data) {
    const std::string file = (tmp / "out.txt").string();
    EXPECT_EQ(RenderToFile(engine, id, data, file), 0);
    return ReadFileBytes(file);
  }

  // Compares with golden file name of this folder (code page 1250); with
  // TARV_UPDATE_GOLDEN set the file is written instead.
  void ExpectGolden(const std::string& name, const std::string& output) {
    const std::filesystem::path file = std::filesystem::path(TARV_GOLDEN_DIR) / name;
    if (std::getenv("TARV_UPDATE_GOLDEN") != nullptr) WriteFileBytes(file, output);
    EXPECT_EQ(output, ReadFileBytes(file)) << name;
  }

  TestRenderer engine;
  std::unique_ptr<TRegAccess> settings;
};

}  // namespace tarv::test
