// The test renderer drives the whole protocol: registry, builder, template
// image, token set, report object, output file and page-count fix-up.
#include "tests/support/TestRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "station/print/PrintEngine.h"
#include "station/print/PrintEntry.h"
#include "station/print/TempImg.h"
#include "tests/station/print/PrintTest.h"

namespace tarv::test {
namespace {

// What the last report object was told, kept after it is disposed of.
std::vector<std::string> finishedCalls;
// The report is created inside the rendering, where a test cannot reach it, so the test stores its
// settings here and BuildReport applies them to each new object.
std::function<void(FakeReport&)> configure;

class RecordedReport : public FakeReport {
 public:
  using FakeReport::FakeReport;
  // The calls are copied before the base class ends the object.
  void Done() override {
    finishedCalls = calls;
    FakeReport::Done();
  }
};

uint16_t BuildReport(uint16_t id, ObjectPtr<TPrintTemplate>& report, ObjectPtr<TTemplateImage>& image,
                     ObjectPtr<TTokensFactory>& tokens) {
  // Configured through the raw pointer first; after that the ObjectPtr owns the object and passes
  // it on.
  auto* object = new RecordedReport(id, PrintEngine);
  if (configure) configure(*object);
  return BuildPrintTemplate(ObjectPtr<TPrintTemplate>(object), "R.IMA", "R.TOK", report, image, tokens);
}

class RenderTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    // BuildReport hands this global to each report, so it must be set before any rendering and
    // cleared while the engine member still exists.
    PrintEngine = &engine;
    RegisterPrintTemp(900, BuildReport);
    finishedCalls.clear();
    configure = nullptr;
  }
  void TearDown() override {
    PrintEngine = nullptr;
    configure = nullptr;
    PrintTest::TearDown();
  }
  // The address of params becomes the data pointer that FakeReport::SetParams reads as an int.
  std::string Render(int params = 0) {
    const std::string file = (outDir / "r.txt").string();
    EXPECT_EQ(RenderToFile(engine, 900, &params, file), 0);
    return ReadFileBytes(file);
  }

  TestRenderer engine;
};

TEST_F(RenderTest, BlocksFieldsAndWrappedValuesThroughTheProtocol) {
  Template("R.IMA",
           "Raport @11\r\n@{10\r\n @1 @2\r\n@}10\r\n@{20\r\nnever @3\r\n@}20\r\nSuma: @4 z\xB3\r\n@PN/@PC\r\n");
  // The brackets hold a width and a number of lines, and /R aligns to the right. With [6,2] "abc
  // defgh" wraps into two lines of six characters, and with [3,1] /R the number 1 is padded to "
  // 1".
  Template("R.TOK", "\"Raport\r\n@11 [6,1]\r\n@1 [3,1] /R\r\n@2 [6,2]\r\n@4 [8,1] /R\r\n");
  configure = [](FakeReport& r) {
    r.texts = {{11, "Kasa 1"}, {2, "abc defgh"}, {4, "123,45"}};
    r.passes = {{10, 3}, {20, 0}};
    // FakeReport calls onGet before it looks up the text, so each request for field 1 stores the
    // next number and gets it back at once: 1, 2, 3.
    r.onGet = [&r, lp = 0](int32_t code) mutable {
      if (code == 1) r.texts[1] = std::to_string(++lp);
    };
  };
  EXPECT_EQ(Render(),
            "Raport Kasa 1\r\n"
            "   1 abc   \r\n     defgh \r\n"
            "   2 abc   \r\n     defgh \r\n"
            "   3 abc   \r\n     defgh \r\n"
            "Suma:   123,45 z\xB3\r\n"
            "  1/1\r\n");
  ASSERT_GE(finishedCalls.size(), 3u);
  EXPECT_EQ(finishedCalls[0], "SetParams");
  EXPECT_EQ(finishedCalls[1], "OpenData");
  EXPECT_EQ(finishedCalls.back(), "CloseData");
  EXPECT_EQ(std::count(finishedCalls.begin(), finishedCalls.end(), "Get 4"), 1);
  // Block 20 has 0 passes and is skipped whole, so the field inside it is never asked for.
  EXPECT_EQ(std::count(finishedCalls.begin(), finishedCalls.end(), "Get 3"), 0);
  // One call follows each pass, and the third one reports the end of the block.
  EXPECT_EQ(std::count(finishedCalls.begin(), finishedCalls.end(), "Next 10"), 3);
}

TEST_F(RenderTest, PagesWithFooterAndPageCount) {
  Template("R.IMA", "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6 @PC\r\n");
  Template("R.TOK", "");
  // Four lines fill a page, so L5 starts page 2. The footer comes on top of those four, and only
  // page 1 is followed by a form feed. Page 1 already shows the total 2, which is known only after
  // the last page.
  SetPageInfo(&engine, 4, "\f");
  engine.WithFooter = true;
  EXPECT_EQ(Render(),
            "L1\r\nL2\r\nL3\r\nL4\r\n\aT-Arv POS       Strona   1 z 2\r\n\f"
            "L5\r\nL6 2\r\n\aT-Arv POS       Strona   2 z 2\r\n");
}

TEST_F(RenderTest, ThroughThePrintEntryAMissingTemplateRaisesAndLeavesNoFile) {
  // Only the image file exists, so building stops at R.TOK with an exception, whereas the
  // unregistered id 901 below comes back as a plain result code.
  Template("R.IMA", "x\r\n");
  EXPECT_THROW(PrintTemplate(&engine, 900, nullptr, "", "LPT1", 1), EInOutError);
  EXPECT_TRUE(std::filesystem::is_empty(outDir));
  EXPECT_EQ(PrintTemplate(&engine, 901, nullptr, "", "LPT1", 1), kNoBuilder);
}

}  // namespace
}  // namespace tarv::test
