/*
 * Loads a printout layout into memory and hands its lines out one at a time. ReadTextFileLines
 * splits the raw bytes at line ends; the constructor trims each line and puts it into Lines,
 * counting in LineCount. First, GetLine and SetLineNo then move the cursor LineNo over that
 * collection, and Done frees it, after which no line may be read.
 */
#include "station/print/TempImg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "station/print/PrintTempList.h"

namespace {

class TTemplateLine : public TObject {
 public:
  explicit TTemplateLine(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

std::vector<std::string> ReadTextFileLines(const std::string& FileName) {
  std::FILE* f = std::fopen(FileName.c_str(), "rb");
  if (f == nullptr) throw EInOutError(ErrnoText(errno) + " - " + FileName);
  std::string bytes;
  char chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
  // errno is saved before fclose, which may overwrite it.
  int readError = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (readError != 0) throw EInOutError(ErrnoText(readError) + " - " + FileName);

  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    // For "A\r\nB" the LF is at 2 and the CR at 1, so end is 1 and the line is "A"; a bare LF ends
    // the line at its own position.
    size_t end = lf > start && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back(bytes.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

TTemplateImage::TTemplateImage(const std::string& FileName) : Lines(std::make_unique<TPtrCollection>(1024, 50)) {
  std::vector<std::string> raw;
  try {
    raw = ReadTextFileLines(FileName);
    for (std::string& line : raw) {
      ++LineCount;
      line = line.substr(0, line.find('\0'));
      std::erase(line, '\f');
      if (line.size() > kMaxTemplateLine) {
        WriteTemplateLog("TTemplateImage.Init line " + std::to_string(LineCount) + " cut to " +
                         std::to_string(kMaxTemplateLine) + " characters - " + FileName);
        line.resize(kMaxTemplateLine);
      }
      if (line.empty()) line = " ";
      auto item = std::make_unique<TTemplateLine>(std::move(line));
      // item keeps ownership until Insert has returned; if Insert raises on a full collection, the
      // line is still freed.
      Lines->Insert(item.get());
      item.release();
    }
  } catch (const EInOutError&) {
    // This error already carries the file name; the handler below would append it a second time.
    throw;
  } catch (const Exception& e) {
    throw Exception(e.Message() + " - " + FileName);
  }
}

void TTemplateImage::Done() {
  if (Lines) Lines->Done();
  Lines.reset();
  TObject::Done();
}

uint16_t TTemplateImage::First(std::string& Buf) {
  LineNo = 1;
  return GetLine(Buf);
}

uint16_t TTemplateImage::GetLine(std::string& Buf) {
  if (LineNo > LineCount) return 1;
  // The cursor counts from 1, the collection from 0.
  auto* line = static_cast<TTemplateLine*>(Lines->At(LineNo - 1));
  if (line == nullptr) throw ERunError(213);
  Buf = line->Text;
  ++LineNo;
  return 0;
}

uint16_t TTemplateImage::SetLineNo(uint16_t N) {
  if (N > LineCount) return 1;
  LineNo = N;
  return 0;
}

uint16_t TTemplateImage::GetLineNo() { return LineNo; }
