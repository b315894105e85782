/*
 * Exercises the registry that maps a printout id to its builder function, the helper that produces
 * a report, a template image and a token set for a builder, and the choice of the template folder.
 * Template files are written into the fixture's own folder, so the builders work on real files.
 * The fixture loads the registry anew for each test, which is why counts and dynamic ids start
 * from a known state.
 */
#include "station/print/PrintTempList.h"

#include <gtest/gtest.h>

#include <string>

#include "common/InstallSettings.h"
#include "station/print/PrintEngine.h"
#include "station/print/TempImg.h"
#include "station/print/TemplateFiles.h"
#include "tests/station/print/PrintTest.h"

namespace tarv::test {
namespace {

uint16_t BuildFirst(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                    ObjectPtr<TTokensFactory>& tokens) {
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(new FakeReport(id, PrintEngine)), "First.IMA", "First.TOK",
                            report, image, tokens);
}

// Only registered, never called: its address is what tells a kept registration from a dropped one.
uint16_t BuildSecond(uint16_t, ObjectPtr<TPrintTemplate>&, ObjectPtr<TTemplateImage>&, ObjectPtr<TTokensFactory>&) {
  return 2;
}

using RegistryTest = PrintTest;

TEST_F(RegistryTest, TheFirstRegistrationOfAnIdWins) {
  RegisterPrintTemp(129, BuildFirst);
  RegisterPrintTemp(129, BuildSecond);
  RegisterPrintTemp(197, BuildSecond);
  TPrintTempItem* item = nullptr;
  ASSERT_TRUE(PrintTempList->FindPrintTempItem(129, item));
  EXPECT_EQ(item->PrintTempFunc, BuildFirst);
  // Three registrations leave two entries, since the second one for 129 is dropped.
  EXPECT_EQ(PrintTempList->Count(), 2u);
  TPrintTempItem* untouched = item;
  // A failed search leaves the caller's pointer as it was, so only the return value tells of a
  // miss.
  EXPECT_FALSE(PrintTempList->FindPrintTempItem(130, item));
  EXPECT_EQ(item, untouched);
}

TEST_F(RegistryTest, DynamicIdsCountFrom10001AfterLoad) {
  uint16_t first = 0;
  uint16_t second = 0;
  NextPrintTempID(first);
  NextPrintTempID(second);
  EXPECT_EQ(first, 10001);
  EXPECT_EQ(second, 10002);
}

TEST_F(RegistryTest, BuilderHandsOutThreeObjectsFoundWhateverTheCase) {
  // The builder asks for First.IMA and First.TOK; where file names are case-sensitive, these two
  // are found only because the lookup ignores case.
  Template("first.ima", "line\r\n");
  Template("FIRST.tok", "\"Tytul\r\n");
  ObjectPtr<TPrintTemplate> report;
  ObjectPtr<TTemplateImage> image;
  ObjectPtr<TTokensFactory> tokens;
  EXPECT_EQ(BuildFirst(51, report, image, tokens), 0);
  ASSERT_TRUE(report && image && tokens);
  EXPECT_EQ(report->PrintTemplateID, 51);
  EXPECT_EQ(image->LineCount, 1);
  EXPECT_EQ(tokens->Template, report.get());
  EXPECT_EQ(static_cast<TFileTokensFactory*>(tokens.get())->Title, "Tytul");
}

// The sanitized build's leak check sees anything a failed builder keeps.
TEST_F(RegistryTest, ABuilderMissingAFileRaisesAndHandsOutNothing) {
  // With neither file present the error names First.IMA, so the image is loaded first; once that
  // file exists, the error must name First.TOK.
  for (bool withIma : {false, true}) {
    std::filesystem::remove(ptDir / "First.IMA");
    if (withIma) Template("First.IMA", "x\r\n");
    ObjectPtr<TPrintTemplate> report;
    ObjectPtr<TTemplateImage> image;
    ObjectPtr<TTokensFactory> tokens;
    try {
      BuildFirst(51, report, image, tokens);
      FAIL() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_NE(e.Message().find(withIma ? "First.TOK" : "First.IMA"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(report || image || tokens);
  }
}

TEST_F(RegistryTest, AWindowsTemplateFolderBecomesTheSetting) {
  TempDir conf;
  WriteFileBytes(conf / "tarv.conf", "TemplateDir=" + (conf / "pt").string() + "\n");
  ScopedEnv env("TARV_CONFIG", (conf / "tarv.conf").string());
  // Called once TARV_CONFIG points at the new file and again at the end, so that this folder does
  // not carry over to later tests.
  ResetInstallSettingsForTest();
  PTDir = kPTDirAtLoad;
  EXPECT_EQ(TemplateFolder(), (conf / "pt").string() + "/");
  // A path with a drive letter gives way to the configured folder, just as the value at load does.
  // The Unix path tried last is used as given and only gains its closing slash.
  PTDir = "C:\\PT\\";
  EXPECT_EQ(TemplateFileName("A.IMA"), (conf / "pt").string() + "/A.IMA");
  PTDir = ptDir.string();
  EXPECT_EQ(TemplateFolder(), ptDir.string() + "/");
  ResetInstallSettingsForTest();
}

}  // namespace
}  // namespace tarv::test
