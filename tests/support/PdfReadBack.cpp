/*
 * Runs the poppler command-line tools on a PDF and parses what they print into page counts, word
 * boxes and pixel runs. Each public function builds one command, takes its whole standard output
 * as a string and reads that. Failures are not reported apart: a tool that prints nothing usable
 * leads to 0 or an empty list, so a test should expect something that is not empty.
 */
#include "tests/support/PdfReadBack.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

namespace tarv::test {
namespace {

// The exit status is dropped, so callers judge by the output alone; a pipe that does not open
// gives an empty string.
std::string Run(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

int PdfPageCount(const std::filesystem::path& pdf) {
  const std::string info = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null");
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) return 0;
  try {
    // Skips the six characters of "Pages:"; stoi passes over the blanks and stops at the line end,
    // so "Pages:   3" gives 3.
    return std::stoi(info.substr(at + 6));
  } catch (const std::exception&) {
    return 0;
  }
}

namespace {

// The value of name="..." inside one tag; empty when absent.
std::string Attribute(const std::string& tag, const std::string& name) {
  // The leading space keeps a name from matching the tail of a longer one.
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  // Past the space, the name, the equals sign and the quote: for xMin that is 4 + 3 = 7
  // characters.
  const size_t from = at + name.size() + 3;
  const size_t to = tag.find('"', from);
  return to == std::string::npos ? "" : tag.substr(from, to - from);
}

}  // namespace

// Reads the <page> and <word xMin= yMin= xMax= yMax=>text</word> elements of
// pdftotext's bounding-box output in order.
std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf) {
  const std::string html = Run("pdftotext -bbox " + Quote(pdf) + " - 2>/dev/null");
  std::vector<PdfWord> words;
  int page = 0;
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    if (html.compare(at, 6, "<page ") == 0) {
      ++page;
      continue;
    }
    if (html.compare(at, 6, "<word ") != 0) continue;
    const size_t tagEnd = html.find('>', at);
    const size_t wordEnd = html.find("</word>", at);
    // Output cut off inside a word ends the reading; the words before it are kept.
    if (tagEnd == std::string::npos || wordEnd == std::string::npos || wordEnd < tagEnd) break;
    const std::string tag = html.substr(at, tagEnd - at);
    try {
      // The text stays as the markup has it, entities included. A missing attribute reads as "",
      // on which stod throws.
      words.push_back(PdfWord{page, html.substr(tagEnd + 1, wordEnd - tagEnd - 1), std::stod(Attribute(tag, "xMin")),
                              std::stod(Attribute(tag, "yMin")), std::stod(Attribute(tag, "xMax")),
                              std::stod(Attribute(tag, "yMax"))});
    } catch (const std::exception&) {
      // Not a word pdftotext writes: skipped.
    }
    at = wordEnd;
  }
  return words;
}

std::vector<std::pair<int, int>> PdfDarkRuns(const std::filesystem::path& pdf, int page, int dpi, int y) {
  const std::string p = std::to_string(page);
  // Without anti-aliasing edges stay hard, so a run's ends do not depend on grey border pixels.
  // First and last page are the same, which gives a single image.
  const std::string pgm = Run("pdftoppm -gray -aa no -aaVector no -r " + std::to_string(dpi) + " -f " + p + " -l " +
                              p + " " + Quote(pdf) + " 2>/dev/null");
  std::istringstream in(pgm);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Exactly one whitespace byte parts the header from the pixels. Skipping more could eat pixels
  // whose value happens to be that of a blank, such as 32.
  in.get();
  std::vector<std::pair<int, int>> runs;
  if (magic != "P5" || y < 0 || y >= height) return runs;
  std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pixels.size() < static_cast<size_t>(width) * height) return runs;
  const unsigned char* row = reinterpret_cast<const unsigned char*>(pixels.data()) + static_cast<size_t>(y) * width;
  int start = -1;
  // Goes one step past the row, where dark is false, to close a run that touches the right edge:
  // pixels 255 0 0 255 0 give [1, 3) and [4, 5).
  for (int x = 0; x <= width; ++x) {
    const bool dark = x < width && row[x] < 128;
    if (dark && start < 0) start = x;
    if (!dark && start >= 0) {
      runs.emplace_back(start, x);
      start = -1;
    }
  }
  return runs;
}

}  // namespace tarv::test
