#pragma once
// Fixture of the print engine's suites: the logs in a temporary folder (so
// "WydrukiTemp.log" can be read back), template and output folders of their
// own, the printout registry and print entry loaded, and a report object
// whose answers a test sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintTempList.h"
#include "station/print/ReportObject.h"
#include "tests/support/LogFolderTest.h"
#include "tests/support/TempDir.h"

namespace tarv::test {

class PrintTest : public LogFolderTest {
 protected:
  void SetUp() override {
    LogFolderTest::SetUp();
    UseLogDir();
    PrintTempListInitialization();
    PrintEntryInitialization();
    std::filesystem::create_directories(ptDir);
    std::filesystem::create_directories(outDir);
    PTDir = ptDir.string() + "/";
    PTTempDir = outDir.string();
  }
  void TearDown() override {
    PrintEntryFinalization();
    PrintTempListFinalization();
    PTDir.clear();
    PTTempDir.clear();
    PrintErrorHook = nullptr;
    LogFolderTest::TearDown();
  }

  // A template file in the template folder, written as given (8-bit).
  void Template(const std::string& name, const std::string& bytes) { WriteFileBytes(ptDir / name, bytes); }
  std::string PtFile(const std::string& name) const { return (ptDir / name).string(); }

  // The print log of the day, once everything buffered is written.
  std::string PrintLog() {
    TemplateLog.reset();
    std::string text = LogUtf8("WydrukiTemp_2025-03-01.log");
    TemplateLog = TTARVlog::New("WydrukiTemp.log");
    return text;
  }

  std::filesystem::path ptDir = tmp / "pt";
  std::filesystem::path outDir = tmp / "out";
};

// A report object whose answers a test sets: texts by field code, blocks by
// code (how many passes; 0 skips), and a record of the calls it received.
class FakeReport : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  void OpenData() override { calls.push_back("OpenData"); }
  void CloseData() override { calls.push_back("CloseData"); }
  void GetStringForToken(TFieldToken* Token) override {
    int32_t code = TokenCode(Token->Name);
    calls.push_back("Get " + Token->Name);
    if (onGet) onGet(code);
    auto it = texts.find(code);
    Token->SetString(it != texts.end() ? it->second : "");
  }
  bool BeginBlock(TBlockToken* Token) override {
    calls.push_back("Begin " + Token->Name);
    auto it = passes.find(TokenCode(Token->Name));
    if (it == passes.end()) return TPrintTemplate::BeginBlock(Token);
    left[it->first] = it->second;
    return it->second == 0;
  }
  bool NextRecord(TBlockToken* Token) override {
    int32_t code = TokenCode(Token->Name);
    calls.push_back("Next " + Token->Name);
    if (--left[code] <= 0) return true;
    if (onNext) onNext(code);
    return false;
  }
  bool SetParams(void* Data) override {
    calls.push_back("SetParams");
    if (Data == nullptr) return false;
    params = *static_cast<int*>(Data);
    return true;
  }

  std::map<int32_t, std::string> texts;
  std::map<int32_t, int> passes;
  std::map<int32_t, int> left;
  std::function<void(int32_t)> onGet;
  std::function<void(int32_t)> onNext;
  std::vector<std::string> calls;
  int params = 0;
};

}  // namespace tarv::test
