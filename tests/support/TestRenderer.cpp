/*
 * Finds a printout's builder, reads the lines of the template it delivers and has Walk write them
 * out while the report object's data is open. Walk descends into blocks recursively and fills
 * fields from tokens kept per template place, so a token's state lasts from one pass of a block to
 * the next. Rows leave through Emit, which breaks pages and counts them in the engine's
 * PageNumber; Render puts that count in place of the page-count placeholders after closing the
 * file.
 */
#include "tests/support/TestRenderer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "common/Objects.h"
#include "platform/vcl/SysUtils.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEntry.h"
#include "station/print/PrintTempList.h"
#include "station/print/ReportObject.h"
#include "station/print/TempImg.h"
#include "station/print/TemplateOutput.h"

namespace tarv::test {

namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The code after "@{" or "@}", up to a blank.
std::string BlockCode(const std::string& line) {
  size_t end = line.find(' ', 2);
  return line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

bool Starts(const std::string& line, const char* mark) { return line.rfind(mark, 0) == 0; }

class Walk {
 public:
  Walk(TestRenderer& engine, TFileTemplateOutput& output, TTokensFactory& tokens, std::vector<std::string> lines)
      : engine_(engine), output_(output), tokens_(tokens), lines_(std::move(lines)) {}

  void Run() {
    Range(0, lines_.size());
    if (engine_.WithFooter) Footer();
  }

  const std::set<std::string>& Placeholders() const { return placeholders_; }

 private:
  // Key of a field token: (template line, or footer line + offset; column).
  using Place = std::pair<size_t, size_t>;
  // Keeps footer keys apart from template line indexes, as long as a template has fewer lines, so
  // a footer field keeps one token for all pages.
  static constexpr size_t kFooterLines = 1000000;

  void Range(size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const std::string& line = lines_[i];
      if (Starts(line, "@}")) continue;
      if (!Starts(line, "@{")) {
        Line(line, i);
        continue;
      }
      size_t close = MatchingEnd(i, end);
      TBlockToken& block = BlockAt(i, BlockCode(line));
      // Advance is first asked after a pass, so a block that is not skipped prints at least once.
      // A nested block is evaluated anew on each outer pass.
      if (!block.Evaluate()) {
        do {
          Range(i + 1, close);
        } while (!block.Advance());
      }
      // The loop's own step then passes the end mark. For a block without an end, close equals end
      // and the body was the rest of the range.
      i = close;
    }
  }

  // Nested starts are counted whatever their code: in "@{A", "@{B", "@}B", "@}A" the depth goes to
  // 1 and back to 0, and index 3 is returned. At depth 0 an end with another code is passed over.
  size_t MatchingEnd(size_t start, size_t end) {
    const std::string code = BlockCode(lines_[start]);
    int depth = 0;
    for (size_t j = start + 1; j < end; ++j) {
      if (Starts(lines_[j], "@{")) ++depth;
      if (Starts(lines_[j], "@}")) {
        if (depth == 0 && BlockCode(lines_[j]) == code) return j;
        if (depth > 0) --depth;
      }
    }
    return end;
  }

  TBlockToken& BlockAt(size_t lineIndex, const std::string& code) {
    auto& slot = blocks_[lineIndex];
    if (!slot) slot = tokens_.CreateBlockToken(code, static_cast<uint16_t>(lineIndex + 1));
    return *slot;
  }

  TFieldToken& FieldAt(Place place, const std::string& name) {
    auto& slot = fields_[place];
    if (!slot) slot = tokens_.CreateFieldToken(name, static_cast<uint16_t>(place.second));
    return *slot;
  }

  struct Pending {
    TFieldToken* token;
    size_t column;
  };

  // One template line with its fields filled, and the lines that carry the
  // further chunks of its fields.
  void Line(const std::string& text, size_t lineIndex) {
    std::string row;
    size_t columns = 0;  // printed width of row, without control bytes
    std::vector<Pending> more;
    for (size_t i = 0; i < text.size();) {
      if (text[i] == '@' && i + 1 < text.size() && IsNameChar(text[i + 1])) {
        size_t end = i + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        std::string name = text.substr(i + 1, end - i - 1);
        TFieldToken& token = FieldAt({lineIndex, i}, name);
        std::string chunk;
        uint16_t prefixLen = 0;
        bool hasMore = token.GetString(chunk, prefixLen);
        NotePlaceholder(token);
        // The column is taken before the chunk widens the row: in "No @A" the next chunks of A
        // start at column 3, however long the first one is.
        if (hasMore) more.push_back({&token, columns});
        row += chunk;
        // Eight bytes with a prefix of 3 move the column by 5; the min keeps the unsigned
        // difference from wrapping when the prefix exceeds the chunk.
        columns += chunk.size() - std::min<size_t>(prefixLen, chunk.size());
        i = end;
      } else {
        row += text[i++];
        ++columns;
      }
    }
    Emit(row);
    while (!more.empty()) {
      std::string next;
      size_t width = 0;
      std::vector<Pending> still;
      for (const Pending& p : more) {
        if (width < p.column) {
          next.append(p.column - width, ' ');
          width = p.column;
        }
        std::string chunk;
        uint16_t prefixLen = 0;
        if (p.token->GetString(chunk, prefixLen)) still.push_back(p);
        next += chunk;
        width += chunk.size() - std::min<size_t>(prefixLen, chunk.size());
      }
      Emit(next);
      more = std::move(still);
    }
  }

  void NotePlaceholder(const TFieldToken& token) {
    const auto* page = dynamic_cast<const TPageToken*>(&token);
    // The text has the token's width but at least 3 characters: width 2 gives three, width 5 gives
    // five. The set holds equal texts once, so each is replaced a single time.
    if (page != nullptr && page->PageKind == kPageCount)
      placeholders_.insert(std::string(std::max<uint16_t>(page->Width, 3), kPageCountChar));
  }

  void Emit(const std::string& row) {
    // Footer rows bypass the page check: linesOnPage_ is still at its limit when a break prints
    // the footer, and checking it would call Footer again without end.
    if (inFooter_) {
      output_.WriteLine(row);
      return;
    }
    // The break waits for the row that no longer fits: with PageLength 60 the 61st row causes it,
    // so a full last page is not followed by an empty one. The footer is printed before PageNumber
    // rises.
    if (engine_.PageLength > 0 && linesOnPage_ >= engine_.PageLength) {
      if (engine_.WithFooter) Footer();
      output_.WriteLine(engine_.FormFeedSeq);
      ++engine_.PageNumber;
      linesOnPage_ = 0;
    }
    output_.WriteLine(row);
    ++linesOnPage_;
  }

  void Footer() {
    // Footer lines are not counted against the page.
    inFooter_ = true;
    std::vector<std::string> footer = SplitLines(PageFooterText);
    for (size_t i = 0; i < footer.size(); ++i) Line(footer[i], kFooterLines + i);
    inFooter_ = false;
  }

  TestRenderer& engine_;
  TFileTemplateOutput& output_;
  TTokensFactory& tokens_;
  std::vector<std::string> lines_;
  std::map<Place, ObjectPtr<TFieldToken>> fields_;
  std::map<size_t, ObjectPtr<TBlockToken>> blocks_;
  std::set<std::string> placeholders_;
  size_t linesOnPage_ = 0;
  bool inFooter_ = false;
};

}  // namespace

int32_t TestRenderer::Render(uint16_t PrintTemplateID, TFileTemplateOutput* Output, void* Data) {
  TPrintTempItem* item = nullptr;
  if (!PrintTempList || !PrintTempList->FindPrintTempItem(PrintTemplateID, item)) return kNoBuilder;
  ObjectPtr<TPrintTemplate> report;
  ObjectPtr<TTemplateImage> image;
  ObjectPtr<TTokensFactory> tokens;
  uint16_t built = item->PrintTempFunc(PrintTemplateID, report, image, tokens);
  if (built != 0) return built;

  std::vector<std::string> lines;
  std::string line;
  for (uint16_t rc = image->First(line); rc == 0; rc = image->GetLine(line)) lines.push_back(line);

  report->SetParams(Data);
  report->OpenData();
  // SetParams and OpenData stay outside the try, so CloseData runs only after an open that
  // succeeded.
  try {
    Output->WriteBegin();
    PageNumber = 1;
    Walk walk(*this, *Output, *tokens, std::move(lines));
    walk.Run();
    Output->CloseFile();
    for (const std::string& placeholder : walk.Placeholders())
      Output->SetPageCountInfo(placeholder, IntToStr(PageNumber));
  } catch (...) {
    // A second error from CloseData is swallowed so that the throw below passes on the first one.
    try {
      report->CloseData();
    } catch (...) {
    }
    throw;
  }
  report->CloseData();
  return 0;
}

int32_t RenderToFile(TestRenderer& engine, uint16_t id, void* data, const std::string& file) {
  ObjectPtr<TFileTemplateOutput> output(new TFileTemplateOutput(file));
  engine.Output = output.get();
  int32_t result = engine.Render(id, output.get(), data);
  engine.Output = nullptr;
  return result;
}

}  // namespace tarv::test
