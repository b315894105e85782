#pragma once
// Template images: the lines of a printout layout "<Name>.IMA", loaded whole
// and read back through a 1-based line cursor.
//
// A layout is 8-bit text in code page 1250 with CR LF line ends, and stays
// 8-bit here: the output file is written in the same bytes. On loading,
// every form feed is dropped, a line ends at its first byte 0, a line left
// empty is stored as one space, and a line longer than 2048 characters is
// cut there (the cut is logged in "WydrukiTemp.log"). A file of more lines
// than the line collection holds (about 16380) is refused with the
// collection's overflow error.
//
// Thread use: an image belongs to one rendering.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Objects.h"
#include "platform/vcl/SysUtils.h"

TARV_DECLARE_EXCEPTION(EInOutError, Exception);

inline constexpr size_t kMaxTemplateLine = 2048;

// The lines of an 8-bit text file: a line ends at LF, a CR right before the
// LF belongs to the line end, and a last line without a line end counts when
// it is not empty. Raises EInOutError "<message> - <file name>" when the
// file cannot be opened or read.
std::vector<std::string> ReadTextFileLines(const std::string& FileName);

class TTemplateImage : public TObject {
 public:
  // Init: loads FileName. Raises EInOutError "<message> - <file name>" for
  // an I/O error, Exception with the same form for any other.
  explicit TTemplateImage(const std::string& FileName);
  TTemplateImage(const TTemplateImage&) = delete;
  TTemplateImage& operator=(const TTemplateImage&) = delete;

  // Frees the lines.
  void Done() override;
  // LineNo := 1, then GetLine.
  virtual uint16_t First(std::string& Buf);
  // 1 when LineNo is past the last line (Buf untouched); otherwise Buf :=
  // line LineNo, LineNo += 1 and 0. LineNo 0 fails with ERunError 213.
  virtual uint16_t GetLine(std::string& Buf);
  // 1 when N > LineCount (cursor kept); otherwise LineNo := N and 0.
  virtual uint16_t SetLineNo(uint16_t N);
  virtual uint16_t GetLineNo();

  std::unique_ptr<TPtrCollection> Lines;
  uint16_t LineNo = 0;
  uint16_t LineCount = 0;
};
using PTemplateImage = TTemplateImage*;
