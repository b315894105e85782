#include "station/print/TempImg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/station/print/PrintTest.h"

namespace tarv::test {
namespace {

class TemplateImageTest : public PrintTest {
 protected:
  std::vector<std::string> LinesOf(TTemplateImage& image) {
    std::vector<std::string> lines;
    std::string line;
    // A line is stored only after a 0 result, because a read past the end leaves the previous text
    // in the buffer. For an empty file First itself returns 1 and the list stays empty.
    for (uint16_t rc = image.First(line); rc == 0; rc = image.GetLine(line)) lines.push_back(line);
    return lines;
  }
};

TEST_F(TemplateImageTest, LinesLoadByteExactly) {
  // Code page 1250 bytes, CR LF, form feeds, empty lines, a LF-only line,
  // a last line without line end.
  Template("A.IMA", "Zak\xB3" "ad @11\r\n\f\f\r\n\r\nP\fN\tX\r\n  \r\nlf only\nlast");
  ObjectPtr<TTemplateImage> image(new TTemplateImage(PtFile("A.IMA")));
  // The line of two form feeds and the empty line both come back as one space, while the line with
  // P and N loses only its form feed and keeps the tab.
  EXPECT_EQ(image->LineCount, 7);
  EXPECT_EQ(LinesOf(*image),
            (std::vector<std::string>{"Zak\xB3" "ad @11", " ", " ", "PN\tX", "  ", "lf only", "last"}));
}

TEST_F(TemplateImageTest, CursorOperations) {
  Template("B.IMA", "one\r\ntwo\r\nthree\r\n");
  ObjectPtr<TTemplateImage> image(new TTemplateImage(PtFile("B.IMA")));
  // Lines count from 1; 0 means that no line has been read yet.
  EXPECT_EQ(image->GetLineNo(), 0);
  std::string buf = "untouched";
  EXPECT_EQ(image->SetLineNo(3), 0);
  EXPECT_EQ(image->GetLine(buf), 0);
  EXPECT_EQ(buf, "three");
  // Reading the last of three lines leaves the cursor at 4, one past the end, where GetLine
  // returns 1 and does not touch buf.
  EXPECT_EQ(image->GetLineNo(), 4);
  EXPECT_EQ(image->GetLine(buf), 1);
  EXPECT_EQ(buf, "three");
  EXPECT_EQ(image->SetLineNo(4), 1);
  EXPECT_EQ(image->GetLineNo(), 4);
  EXPECT_EQ(image->First(buf), 0);
  EXPECT_EQ(buf, "one");
  // Position 0 is accepted, but no line has that number, so the read that follows raises instead
  // of returning 1.
  EXPECT_EQ(image->SetLineNo(0), 0);
  EXPECT_THROW(image->GetLine(buf), ERunError);
}

TEST_F(TemplateImageTest, EmptyFileHasNoLines) {
  Template("E.IMA", "");
  ObjectPtr<TTemplateImage> image(new TTemplateImage(PtFile("E.IMA")));
  std::string buf;
  EXPECT_EQ(image->LineCount, 0);
  EXPECT_EQ(image->First(buf), 1);
}

TEST_F(TemplateImageTest, MissingFileRaisesWithItsName) {
  try {
    TTemplateImage image(PtFile("NONE.IMA"));
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find(" - " + PtFile("NONE.IMA")), std::string::npos) << e.Message();
  }
}

TEST_F(TemplateImageTest, OverlongLineIsCutAndLogged) {
  Template("L.IMA", "x\r\n" + std::string(3000, 'a') + "\r\n");
  ObjectPtr<TTemplateImage> image(new TTemplateImage(PtFile("L.IMA")));
  std::vector<std::string> lines = LinesOf(*image);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], std::string(2048, 'a'));
  EXPECT_NE(PrintLog().find("TTemplateImage.Init line 2 cut to 2048 characters - " + PtFile("L.IMA")),
            std::string::npos);
}

// Inputs that once broke loaders: kept as regression cases.
TEST_F(TemplateImageTest, BinaryJunkLoadsOrFailsCleanly) {
  // Each input may load or raise. A loaded line must be non-empty, within kMaxTemplateLine and
  // without zero bytes, and an error must name the file.
  const std::vector<std::string> inputs = {
      std::string("\0\0\0\r\n", 5),
      std::string("ab\0cd\r\n\xFF\xFE\r", 10),
      std::string(5000, '\f'),
      std::string(70000, '\n'),
      std::string("\r\r\r\n\n\r", 6),
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    Template("J.IMA", inputs[i]);
    try {
      ObjectPtr<TTemplateImage> image(new TTemplateImage(PtFile("J.IMA")));
      for (const std::string& line : LinesOf(*image)) {
        EXPECT_FALSE(line.empty());
        EXPECT_LE(line.size(), kMaxTemplateLine);
        EXPECT_EQ(line.find('\0'), std::string::npos);
      }
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(" - " + PtFile("J.IMA")), std::string::npos) << e.Message();
    }
  }
  // A zero byte ends the text of its line, so "cd" is lost. The length 7 is given because the
  // literal would otherwise stop at that byte.
  Template("N.IMA", std::string("ab\0cd\r\n", 7));
  ObjectPtr<TTemplateImage> image(new TTemplateImage(PtFile("N.IMA")));
  EXPECT_EQ(LinesOf(*image), std::vector<std::string>{"ab"});
}

TEST_F(TemplateImageTest, MoreLinesThanTheCollectionHoldsAreRefused) {
  // Too many lines raise an error instead of giving a shortened template.
  Template("M.IMA", std::string(20000, '\n'));
  EXPECT_THROW({ TTemplateImage image(PtFile("M.IMA")); }, Exception);
}

}  // namespace
}  // namespace tarv::test
