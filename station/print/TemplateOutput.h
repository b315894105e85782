#pragma once
// The output file a renderer writes one printout into: 8-bit lines with CR
// LF, a lone form feed written as it stands, and the page-count fix-up that
// replaces the page-count placeholder once the last page is known. Every
// step writes a line to "WydrukiTemp.log" first.
//
// I/O errors are retried once after a short pause (DelayMs: 250 ms to open,
// 5 ms to rename, 10 ms to reopen for the fix-up); the retry's error is
// raised as EInOutError "<message> - <file name>".
// Thread use: one output object belongs to one rendering.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/Objects.h"

class TFileTemplateOutput : public TObject {
 public:
  // Init: a file of that name that exists already is deleted (errors
  // ignored); the file is not opened yet.
  explicit TFileTemplateOutput(const std::string& aFileName);
  ~TFileTemplateOutput() override;
  TFileTemplateOutput(const TFileTemplateOutput&) = delete;
  TFileTemplateOutput& operator=(const TFileTemplateOutput&) = delete;

  // Logs "Koniec" and closes the file, ignoring errors.
  void Done() override;
  // Creates the file for writing; LinesWritten := 0.
  virtual uint16_t WriteBegin();
  // Form feeds inside a longer line are dropped. A line that is exactly a
  // form feed is written without a line end (and flushed); a line that is
  // exactly BEL is not written; any other gets CR LF and counts.
  virtual uint16_t WriteLine(const std::string& Line);
  virtual uint16_t CloseFile();
  // Closes and deletes the file.
  virtual uint16_t CloseFileKill();
  // In the closed file: every Placeholder becomes PageCount, then every
  // character 255 a space. Works through "<name>.$$$", removed afterwards
  // (a failure to remove it is only logged).
  virtual void SetPageCountInfo(const std::string& Placeholder, const std::string& PageCount);

  int32_t LinesWritten = 0;
  std::string FileName;

 private:
  void Write(const std::string& bytes);
  void CloseQuietly();

  std::FILE* F = nullptr;
};
