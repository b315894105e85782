/*
 * Checks the printing layer without a printer: raw jobs go to a file named as the device, and PDF
 * pages are written to a temporary folder and read back as words and dark runs. Bar codes are
 * tested first as patterns from EncodeBars and then as drawn on a page, and the same data must
 * give the same number of bars both ways. The other tests cover a server factory with a scoped
 * registration and a bar code library loaded from a path. Failures come back as values here: a
 * null pointer, false or an empty optional, not an exception.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/print/BarPatterns.h"
#include "platform/print/BarcodeLibrary.h"
#include "platform/print/FiskServer.h"
#include "platform/print/PdfCanvas.h"
#include "platform/print/Printers.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/TempDir.h"

namespace tarv::print {
namespace {

using tarv::test::ReadFileBytes;
using tarv::test::TempDir;

TEST(DevicePrinter, JobsAppendToTheDeviceAndUnknownOrUnwritableOnesDoNotOpen) {
  TempDir tmp;
  DevicePrintEnv env;
  env.AddPrinter("Kasa", (tmp / "lp0").string());
  // Registering a printer does not test its path. Gone is listed among the names although its
  // folder is missing, and only CanOpen and StartJob turn it down.
  env.AddPrinter("Gone", (tmp / "no-such-folder" / "lp1").string());
  EXPECT_EQ(env.PrinterNames(), (std::vector<std::string>{"Kasa", "Gone"}));
  for (const char* text : {"one\r\n", "two\r\n"}) {
    auto job = env.StartJob("Kasa", "T", DocFormat::Raw);
    ASSERT_NE(job, nullptr);
    EXPECT_GT(job->JobId(), 0);
    // Five bytes: three letters, CR and LF. The second job must add to the file and not replace
    // what the first one wrote.
    EXPECT_TRUE(job->Write(text, 5));
    EXPECT_TRUE(job->Finish());
  }
  EXPECT_EQ(ReadFileBytes(tmp / "lp0"), "one\r\ntwo\r\n");
  EXPECT_TRUE(env.CanOpen("Kasa"));
  EXPECT_FALSE(env.CanOpen("Gone"));
  EXPECT_FALSE(env.CanOpen("Nowhere"));
  EXPECT_EQ(env.StartJob("Gone", "T", DocFormat::Raw), nullptr);
  EXPECT_EQ(env.StartJob("Nowhere", "T", DocFormat::Raw), nullptr);
}

TEST(BarPatterns, Code39AndEan13HaveTheirBarCountsAndInvalidDataNone) {
  auto code39 = EncodeBars(BarSymbology::Code39, "123");
  ASSERT_TRUE(code39);
  EXPECT_EQ(code39->bars.size(), 25u);  // five characters with the start and stop, five bars each
  // Asterisks already in the text serve as the start and stop characters and are not added again;
  // otherwise seven characters would give 35 bars.
  auto starred = EncodeBars(BarSymbology::Code39, "*123*");
  ASSERT_TRUE(starred);
  EXPECT_EQ(starred->bars.size(), 25u);

  // Twelve digits go in and the check digit is added. The 30 bars are 24 for the twelve digits
  // drawn as bars, two each, and 6 for the three guards; the width is 3 + 42 + 5 + 42 + 3 = 95
  // modules.
  auto ean = EncodeBars(BarSymbology::Ean13, "400638133393");
  ASSERT_TRUE(ean);
  EXPECT_EQ(ean->bars.size(), 30u);
  EXPECT_DOUBLE_EQ(ean->width, 95);
  EXPECT_EQ(ean->bars.front().left, 0);

  // A letter among the digits is refused, and so are a start and a stop with nothing between them.
  EXPECT_FALSE(EncodeBars(BarSymbology::Ean13, "40063813339X"));
  EXPECT_FALSE(EncodeBars(BarSymbology::Code39, "**"));
}

TEST(PdfCanvas, PagesTextAndBarsReadBackWhereTheyWereDrawn) {
  TempDir tmp;
  const auto pdf = tmp / "page.pdf";
  auto canvas = CreatePdfCanvas(pdf.string(), 300);
  ASSERT_NE(canvas, nullptr);
  // An A4 sheet at 300 dots per inch: 210 / 25.4 * 300 = 2480.3 wide, and (297 - 5) / 25.4 * 300 =
  // 3448.8 high.
  EXPECT_EQ(canvas->PageWidth(), 2480);
  EXPECT_EQ(canvas->PageHeight(), 3449);  // 5 mm above the foot of the sheet
  canvas->SetFont(FontSpec{"Courier New", 50, 30});
  EXPECT_EQ(canvas->TextWidth("ABCDE"), 150);  // five cells of the requested width
  EXPECT_EQ(canvas->TextHeight("A"), 50);      // and of the requested height
  canvas->TextOut(300, 300, "Paragon \xB9\xE6");  // "ąć" in code page 1250
  canvas->NewPage();
  canvas->SetFont(FontSpec{"Free 3 of 9", 160, 0});
  EXPECT_EQ(canvas->TextHeight("123"), 160);
  canvas->TextOut(300, 300, "123");
  canvas->SetFont(FontSpec{"EAN13 100%", 0, 0, 40});
  canvas->TextOut(300, 1000, "400638133393");
  ASSERT_TRUE(canvas->Finish());

  EXPECT_EQ(tarv::test::PdfPageCount(pdf), 2);
  auto words = tarv::test::PdfWords(pdf);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].page, 1);
  EXPECT_EQ(words[0].text, "Paragon");
  EXPECT_EQ(words[1].text, "ąć");
  // The canvas counts in dots and the PDF in points of 1/72 inch, so 300 dots come back as 72
  // points.
  EXPECT_NEAR(words[0].xMin, 300 * 72.0 / 300, 1.5);
  EXPECT_NEAR(words[0].yMin, 300 * 72.0 / 300, 6);

  // Bars are drawn, not glyphs: no words on page 2, and a row through each
  // code crosses its bars, the first one where the text was placed.
  const auto code39 = tarv::test::PdfDarkRuns(pdf, 2, 300, 380);
  // Row 380 runs through the middle of the code, which starts at 300 and is 160 high. The count
  // must hold before front() is used.
  ASSERT_EQ(code39.size(), 25u);
  EXPECT_NEAR(code39.front().first, 300, 1);
  const auto ean = tarv::test::PdfDarkRuns(pdf, 2, 300, 1080);
  ASSERT_EQ(ean.size(), 30u);
  EXPECT_NEAR(ean.front().first, 300, 1);
}

TEST(PdfCanvas, TextThatIsNoBarCodeIsPrintedAsText) {
  TempDir tmp;
  const auto pdf = tmp / "page.pdf";
  auto canvas = CreatePdfCanvas(pdf.string(), 300);
  ASSERT_NE(canvas, nullptr);
  // The font asks for an EAN-13 code, but ABC has no digits to encode, so the text is drawn as
  // glyphs and can be read back as a word.
  canvas->SetFont(FontSpec{"EAN13 100%", 0, 0, 40});
  canvas->TextOut(300, 300, "ABC");
  ASSERT_TRUE(canvas->Finish());
  auto words = tarv::test::PdfWords(pdf);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "ABC");
}

TEST(PdfCanvas, AFileThatCannotBeCreatedGivesNoCanvas) {
  TempDir tmp;
  EXPECT_EQ(CreatePdfCanvas((tmp / "missing" / "x.pdf").string()), nullptr);
}

// Reports success for every call and leaves the output arguments untouched. Its use is to carry
// the machine name, which shows what the factory was given.
class FakeServer : public IFiskServer {
 public:
  explicit FakeServer(std::string machine) : machine(std::move(machine)) {}
  FiskResult OpenFiskJob(int32_t, int32_t, int32_t, int32_t&) override { return kFiskOk; }
  FiskResult CloseFiskJob(int32_t, int32_t, int32_t&) override { return kFiskOk; }
  FiskResult GetFiskJobStatus(int32_t, int32_t, int32_t&) override { return kFiskOk; }
  FiskResult SendFiskText(int32_t, int32_t, const std::string&, int32_t&) override { return kFiskOk; }
  std::string machine;
};

TEST(FiskServerFactory, FindsNoServerUnlessRegisteredAndSwallowsFactoryErrors) {
  EXPECT_EQ(CreateFiskServer(CLSID_CoFiskServer, ""), nullptr);
  {
    // The registration lasts as long as this object: after the closing brace the same class id
    // finds no server again. The cast proves that the server came from this factory, and
    // IID_IFiskServer finds none because only the other id was registered.
    ScopedFiskServerClass fake(CLSID_CoFiskServer,
                               [](const std::string& machine) { return std::make_shared<FakeServer>(machine); });
    auto server = std::dynamic_pointer_cast<FakeServer>(CreateFiskServer(CLSID_CoFiskServer, "kasa2"));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->machine, "kasa2");
    EXPECT_EQ(CreateFiskServer(IID_IFiskServer, ""), nullptr);
  }
  EXPECT_EQ(CreateFiskServer(CLSID_CoFiskServer, ""), nullptr);
  // The return type is spelled out because a body that only throws would be deduced as void.
  // CreateFiskServer has to catch the error and return null.
  ScopedFiskServerClass failing(CLSID_CoFiskServer, [](const std::string&) -> std::shared_ptr<IFiskServer> {
    throw std::runtime_error("no server");
  });
  EXPECT_EQ(CreateFiskServer(CLSID_CoFiskServer, ""), nullptr);
}

TEST(BarcodeLibrary, LoadsOnlyFromAnAbsolutePath) {
  const std::filesystem::path library = TARV_FFBARCODE;
  BarcodeLibrary absolute(library.string());
  ASSERT_TRUE(absolute.Loaded());
  // The leading # is put there by the library's EAN13 function, so it shows that the call went
  // through. That function returns 0 for an empty text, which arrives here as an empty optional.
  EXPECT_EQ(absolute.Ean13("400638133393"), "#400638133393");
  EXPECT_EQ(absolute.Ean13(""), std::nullopt);

  // A bare name or a relative path is refused even where it would resolve.
  const auto cwd = std::filesystem::current_path();
  // From the library's own folder both short names point at a real file, so a failure to load can
  // only be a refusal. The working directory belongs to the whole process and is put back before
  // the checks.
  std::filesystem::current_path(library.parent_path());
  BarcodeLibrary bare(library.filename().string());
  BarcodeLibrary relative("./" + library.filename().string());
  std::filesystem::current_path(cwd);
  EXPECT_FALSE(bare.Loaded());
  EXPECT_FALSE(relative.Loaded());
  EXPECT_EQ(bare.Ean13("400638133393"), std::nullopt);
  EXPECT_FALSE(BarcodeLibrary("").Loaded());
}

}  // namespace
}  // namespace tarv::print
