/*
 * Writes one printout to disk line by line and afterwards fills in the page count. WriteBegin
 * opens F, WriteLine appends through Write, and CloseFile or CloseFileKill ends the writing;
 * SetPageCountInfo comes after CloseFile, because it moves the file aside and rebuilds it from
 * lines held in memory. F is nullptr whenever no file is open, and each closing path restores
 * that, so that nothing is closed twice.
 */
#include "station/print/TemplateOutput.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/ApTimer.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "station/print/PrintTempList.h"
#include "station/print/TempImg.h"

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// The work name: the extension of the file name replaced by ".$$$".
std::string WorkName(const std::string& fileName) {
  // "/out/list.txt" gives "/out/list.$$$"; a dot left of the last slash belongs to a folder, so
  // "/out.d/list" gives "/out.d/list.$$$".
  size_t slash = fileName.find_last_of('/');
  size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + ".$$$";
  return fileName.substr(0, dot) + ".$$$";
}

std::FILE* OpenOrRetry(const std::string& name, const char* mode, uint32_t pauseMs,
                       const std::string& logPrefix) {
  std::FILE* f = std::fopen(name.c_str(), mode);
  if (f != nullptr) return f;
  WriteTemplateLog(logPrefix + ErrnoText());
  DelayMs(pauseMs);
  f = std::fopen(name.c_str(), mode);
  if (f == nullptr) throw EInOutError(ErrnoText() + " - " + name);
  return f;
}

}  // namespace

TFileTemplateOutput::TFileTemplateOutput(const std::string& aFileName) : FileName(aFileName) {
  WriteTemplateLog("Start:" + FileName);
  std::remove(FileName.c_str());
  // Binding the name to the file variable cannot fail here: the file is
  // only named until WriteBegin opens it.
}

TFileTemplateOutput::~TFileTemplateOutput() { CloseQuietly(); }

void TFileTemplateOutput::Done() {
  WriteTemplateLog("Koniec\r\n");
  CloseQuietly();
  TObject::Done();
}

void TFileTemplateOutput::CloseQuietly() {
  if (F != nullptr) std::fclose(F);
  F = nullptr;
}

void TFileTemplateOutput::Write(const std::string& bytes) {
  // Catches a WriteLine before WriteBegin or after CloseFile.
  if (F == nullptr) throw EInOutError("File not open - " + FileName);
  if (std::fwrite(bytes.data(), 1, bytes.size(), F) != bytes.size())
    throw EInOutError(ErrnoText() + " - " + FileName);
}

uint16_t TFileTemplateOutput::WriteBegin() {
  WriteTemplateLog("WriteBegin");
  CloseQuietly();
  F = OpenOrRetry(FileName, "wb", 250, "TFileTemplateOutput.WriteBegin ");
  LinesWritten = 0;
  return 0;
}

uint16_t TFileTemplateOutput::WriteLine(const std::string& Line) {
  // The log gets UTF-8, while the file keeps the bytes as they came.
  WriteTemplateLog("WriteLine " + tarv::win::Cp1250ToUtf8(Line));
  std::string line = Line;
  // A lone form feed must survive for the test below. "\fA" becomes "A", and "\f\f" becomes an
  // empty line that is written as CR LF.
  if (line.size() > 1) std::erase(line, '\f');
  if (line == "\f") {
    Write(line);
    if (std::fflush(F) != 0) throw EInOutError(ErrnoText() + " - " + FileName);
  } else if (line != "\a") {
    Write(line + "\r\n");
    ++LinesWritten;
  }
  return 0;
}

uint16_t TFileTemplateOutput::CloseFile() {
  WriteTemplateLog("CloseFile");
  if (F == nullptr) return 0;
  int failed = std::fclose(F);
  // Cleared before the throw, so that a later Done or destructor does not close the stream again.
  F = nullptr;
  if (failed != 0) throw EInOutError(ErrnoText() + " - " + FileName);
  return 0;
}

uint16_t TFileTemplateOutput::CloseFileKill() {
  WriteTemplateLog("CloseFile kill");
  int failed = F != nullptr ? std::fclose(F) : 0;
  F = nullptr;
  if (failed != 0) throw EInOutError(ErrnoText() + " - " + FileName);
  if (std::remove(FileName.c_str()) != 0) throw EInOutError(ErrnoText() + " - " + FileName);
  return 0;
}

void TFileTemplateOutput::SetPageCountInfo(const std::string& Placeholder, const std::string& PageCount) {
  WriteTemplateLog("SetPageCountInfo");
  const std::string newName = WorkName(FileName);
  DelayMs(5);
  if (std::rename(FileName.c_str(), newName.c_str()) != 0) {
    CloseQuietly();
    WriteTemplateLog("RenameFile( FileName, NewName ) " + FileName + " -> " + newName + "  " + ErrnoText());
    DelayMs(5);
    // A second failure shows when the work file will not open.
    std::rename(FileName.c_str(), newName.c_str());
  } else {
    DelayMs(5);
  }

  std::vector<std::string> lines;
  try {
    lines = ReadTextFileLines(newName);
  } catch (const EInOutError& e) {
    CloseQuietly();
    WriteTemplateLog("AssignFile(tmpF, NewName) " + newName + "  " + e.Message());
    DelayMs(10);
    lines = ReadTextFileLines(newName);
  }

  // All lines are in memory by now, and the work file keeps the old text until the new file is
  // closed, so a failed rewrite leaves that copy on disk.
  CloseQuietly();
  F = std::fopen(FileName.c_str(), "wb");
  if (F == nullptr) {
    WriteTemplateLog("AssignFile(F, FileName) " + FileName + "  " + ErrnoText());
    DelayMs(10);
    F = std::fopen(FileName.c_str(), "wb");
    if (F == nullptr) throw EInOutError(ErrnoText() + " - " + FileName);
  }
  for (const std::string& line : lines) {
    std::string text = ReplaceAll(line, Placeholder, PageCount);
    // Runs after the replacement, so a 255 inside PageCount turns into a space too.
    for (char& c : text)
      if (c == '\xFF') c = ' ';
    // WriteLine puts no line end after a form feed, so it comes back joined to the next line:
    // "\fA" is written with CR LF as before, and a form feed that ends the file comes back alone.
    if (text == "\f") {
      Write(text);
      std::fflush(F);
    } else {
      Write(text + "\r\n");
    }
  }
  if (std::fclose(F) != 0) {
    F = nullptr;
    throw EInOutError(ErrnoText() + " - " + FileName);
  }
  F = nullptr;
  if (std::remove(newName.c_str()) != 0) WriteTemplateLog("Deletefile( NewName ) " + ErrnoText());
}
