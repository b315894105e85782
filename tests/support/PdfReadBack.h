#pragma once
// Reads a PDF back with poppler-utils, for tests of graphic printouts: page
// count, words with their boxes, and the dark runs along a row of a page
// rendered to grey pixels.
#include <filesystem>
#include <string>
#include <vector>

namespace tarv::test {

struct PdfWord {
  int page = 0;  // from 1
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points from the top left corner
};

// Pages of the PDF; 0 when it cannot be read.
int PdfPageCount(const std::filesystem::path& pdf);
// Every word of the PDF in reading order.
std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf);
// Page page rendered at dpi pixels per inch; the [start, end) pixel columns
// of the dark runs along row y (pixels from the top).
std::vector<std::pair<int, int>> PdfDarkRuns(const std::filesystem::path& pdf, int page, int dpi, int y);

}  // namespace tarv::test
