/*
 * Tests the file that a rendered printout is written to, from opening it to filling in the page
 * count, with its log entries and retries. Constructing the output deletes an old file of the same
 * name, WriteBegin creates the new one, WriteLine fills it and CloseFile ends it. SetPageCountInfo
 * comes last and rewrites the closed file. Pauses go to the fixture's clock, so the retry tests
 * can add them up.
 */
#include "station/print/TemplateOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "station/print/TempImg.h"
#include "tests/station/print/PrintTest.h"

namespace tarv::test {
namespace {

class OutputTest : public PrintTest {
 protected:
  std::string file = (outDir / "tmp1.tmp").string();
};

TEST_F(OutputTest, WriteLineRules) {
  // A form feed alone is written without a line end and is not counted, but inside a text it is
  // dropped. A single bell writes nothing, whereas two bells are written and counted as an
  // ordinary line.
  struct Case {
    std::string line;
    std::string written;
    int counted;
  } cases[] = {
      {"\f", "\f", 0},
      {"A\fB", "AB\r\n", 1},
      {"\a", "", 0},
      {"\a\a", "\a\a\r\n", 1},
      {"", "\r\n", 1},
      {"Zak\xB3" "ad \x1B" "E\x1B", "Zak\xB3" "ad \x1B" "E\x1B\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ObjectPtr<TFileTemplateOutput> out(new TFileTemplateOutput(file));
    out->WriteBegin();
    out->WriteLine(c.line);
    EXPECT_EQ(out->LinesWritten, c.counted);
    out->CloseFile();
    EXPECT_EQ(ReadFileBytes(file), c.written);
  }
}

TEST_F(OutputTest, InitDeletesAnOldFileAndEveryStepIsLogged) {
  WriteFileBytes(file, "old");
  {
    ObjectPtr<TFileTemplateOutput> out(new TFileTemplateOutput(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    out->WriteBegin();
    // B9 is the letter ą in code page 1250, and the log, read back as UTF-8, must show that
    // letter.
    out->WriteLine("\xB9");
    out->CloseFileKill();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  const std::string log = PrintLog();
  for (const std::string& step : {"Start:" + file, std::string("WriteBegin"), std::string("WriteLine ą"),
                                  std::string("CloseFile kill"), std::string("Koniec\r\n")})
    EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
}

TEST_F(OutputTest, PageCountFixUp) {
  // Three FE bytes hold the place of the page count until the total is known. Each group becomes
  // 12, so two groups in a row give 1212, and the FF between a and b turns into a space.
  const std::string pc(3, '\xFE');
  ObjectPtr<TFileTemplateOutput> out(new TFileTemplateOutput(file));
  out->WriteBegin();
  out->WriteLine("Strona 1 z " + pc);
  out->WriteLine("a\xFF" "b " + pc + pc);
  out->WriteLine("\f");
  out->WriteLine("Strona 2 z " + pc);
  out->WriteLine("\f");
  out->CloseFile();
  out->SetPageCountInfo(pc, "12");
  EXPECT_EQ(ReadFileBytes(file), "Strona 1 z 12\r\na b 1212\r\n\fStrona 2 z 12\r\n\f");
  // The rewrite goes through this second file, which must not be left behind.
  EXPECT_FALSE(std::filesystem::exists(outDir / "tmp1.$$$"));
  EXPECT_NE(PrintLog().find("SetPageCountInfo"), std::string::npos);
}

TEST_F(OutputTest, OpeningIsRetriedOnceThenRaised) {
  std::string missing = (tmp / "no-such-folder" / "x.tmp").string();
  ObjectPtr<TFileTemplateOutput> out(new TFileTemplateOutput(missing));
  EXPECT_THROW(out->WriteBegin(), EInOutError);
  // A single pause of 250 ms lies between the first attempt and the retry.
  EXPECT_EQ(clock.TotalSleptMs(), 250u);
  EXPECT_NE(PrintLog().find("TFileTemplateOutput.WriteBegin "), std::string::npos);
}

TEST_F(OutputTest, AFixUpWithoutItsFileIsRetriedThenRaised) {
  ObjectPtr<TFileTemplateOutput> out(new TFileTemplateOutput(file));
  // WriteBegin was not called, so there is no file to rename or reopen; both steps are logged and
  // the error is raised after the pauses.
  EXPECT_THROW(out->SetPageCountInfo("\xFE\xFE\xFE", "1"), EInOutError);
  const std::string log = PrintLog();
  EXPECT_NE(log.find("RenameFile( FileName, NewName ) " + file + " -> " + (outDir / "tmp1.$$$").string()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("AssignFile(tmpF, NewName) " + (outDir / "tmp1.$$$").string()), std::string::npos);
  EXPECT_EQ(clock.TotalSleptMs(), 5u + 5u + 10u);
}

}  // namespace
}  // namespace tarv::test
