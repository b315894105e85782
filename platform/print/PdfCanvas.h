#pragma once
// A drawing surface in device pixels, as the graphic printouts draw on a
// printer: pick a font, measure and draw 8-bit text (code page 1250), break
// pages. PdfCanvas writes the pages to a PDF file (cairo), with fonts found
// by fontconfig by the names the printouts use ("Courier New", "Arial",
// "Verdana", "Tahoma"; Debian's fonts-liberation gives metric-compatible
// faces). The two bar-code faces, "Free 3 of 9" and "EAN13 100%", draw real
// Code 39 and EAN-13 bars of the text instead of glyphs; text that is not a
// valid bar code is drawn in "Courier New" so that nothing is lost.
//
// Thread use: one canvas is used by one thread.
#include <cstdint>
#include <memory>
#include <string>

namespace tarv::print {

struct FontSpec {
  std::string face = "Courier New";
  // Character-cell height (ascent and descent: the line a text takes) and
  // average character width in pixels; width 0 keeps the face's own
  // proportions. The bar-code faces take the height as their bars' height.
  int32_t height = 0;
  int32_t width = 0;
  // Used when height is 0: size in points.
  int32_t pointSize = 0;
  int32_t weight = 400;  // 700 and above is bold
  bool italic = false;
  bool underline = false;
  uint8_t charset = 0;
  bool operator==(const FontSpec&) const = default;
};

class Canvas {
 public:
  Canvas() = default;
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  virtual int32_t PixelsPerInchX() const = 0;
  virtual int32_t PixelsPerInchY() const = 0;
  // The printable page in pixels: the whole width, and the height down to
  // where the printer stops printing, as a printer's driver reports it.
  virtual int32_t PageWidth() const = 0;
  virtual int32_t PageHeight() const = 0;

  virtual void SetFont(const FontSpec& font) = 0;
  // Extent of text in the current font, pixels (height: the full cell).
  virtual int32_t TextWidth(const std::string& text) = 0;
  virtual int32_t TextHeight(const std::string& text) = 0;
  // Draws text with its cell's top left corner at (x, y).
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;
  // Ends the page; drawing goes on on a new one.
  virtual void NewPage() = 0;
  // Ends the last page and completes the output. True when it was written
  // whole; afterwards nothing more may be drawn.
  virtual bool Finish() = 0;
};

// An A4 portrait PDF at ppi pixels per inch written to path, printable down
// to 5 mm above the foot of the sheet. nullptr when the file cannot be
// created.
std::unique_ptr<Canvas> CreatePdfCanvas(const std::string& path, int32_t ppi = 300);

// Keeps the graphics libraries loaded for the life of the process. pixman
// chooses its drawing code when it is loaded and keeps that choice until the
// process ends; a plug-in unloaded with it would leave the choice orphaned.
// A plug-in's load step calls it.
void KeepGraphicsLibrariesLoaded();

}  // namespace tarv::print
