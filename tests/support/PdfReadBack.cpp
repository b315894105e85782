#include "tests/support/PdfReadBack.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace tarv::test {
namespace {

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
  std::smatch match;
  const std::string info = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null");
  static const std::regex pages(R"(Pages:\s+(\d+))");
  return std::regex_search(info, match, pages) ? std::stoi(match[1]) : 0;
}

std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf) {
  const std::string html = Run("pdftotext -bbox " + Quote(pdf) + " - 2>/dev/null");
  static const std::regex item(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<PdfWord> words;
  int page = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (!m[1].matched) {
      ++page;
      continue;
    }
    words.push_back(PdfWord{page, m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return words;
}

std::vector<std::pair<int, int>> PdfDarkRuns(const std::filesystem::path& pdf, int page, int dpi, int y) {
  const std::string p = std::to_string(page);
  const std::string pgm = Run("pdftoppm -gray -aa no -aaVector no -r " + std::to_string(dpi) + " -f " + p + " -l " +
                              p + " " + Quote(pdf) + " 2>/dev/null");
  std::istringstream in(pgm);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  std::vector<std::pair<int, int>> runs;
  if (magic != "P5" || y < 0 || y >= height) return runs;
  std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pixels.size() < static_cast<size_t>(width) * height) return runs;
  const unsigned char* row = reinterpret_cast<const unsigned char*>(pixels.data()) + static_cast<size_t>(y) * width;
  int start = -1;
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
