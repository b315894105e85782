/*
 * Draws pages through cairo into a PDF, taking coordinates in device pixels that a scale set once
 * in the constructor turns into points. SetFont fixes the state that measuring and drawing share:
 * the cairo font, the em size and, for two face names, a bar-code symbology. The text methods
 * first ask for a bar pattern and use glyphs when there is none. Finish has to come last, because
 * it closes the surface.
 */
#include "platform/print/PdfCanvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/print/BarPatterns.h"
#include "platform/win/CodePage.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps the fonts it has matched until the process ends; the leak
// checker is not to count them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace tarv::print {
namespace {

constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
// What a laser printer's driver leaves unprinted at the foot of the sheet.
constexpr double kUnprintableBottomMm = 5.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;

std::optional<BarSymbology> BarFace(const std::string& face) {
  if (face == "Free 3 of 9") return BarSymbology::Code39;
  if (face == "EAN13 100%") return BarSymbology::Ean13;
  return std::nullopt;
}

class PdfCanvasImpl : public Canvas {
 public:
  PdfCanvasImpl(cairo_surface_t* surface, int32_t ppi) : surface_(surface), ppi_(ppi) {
    cr_ = cairo_create(surface_);
    // At 300 ppi one pixel is 72 / 300 = 0.24 points. The scale belongs to the context and stays
    // in force across pages.
    cairo_scale(cr_, kPointsPerInch / ppi_, kPointsPerInch / ppi_);
    // The default spec has neither height nor point size, so em_ is 1 pixel until the caller sets
    // a font.
    SetFont(FontSpec{});
  }
  ~PdfCanvasImpl() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  int32_t PixelsPerInchX() const override { return ppi_; }
  int32_t PixelsPerInchY() const override { return ppi_; }
  int32_t PageWidth() const override { return static_cast<int32_t>(std::lround(kA4WidthMm / kMmPerInch * ppi_)); }
  int32_t PageHeight() const override {
    // At 300 ppi: 292 / 25.4 * 300 = 3448.8, so 3449 pixels.
    return static_cast<int32_t>(std::lround((kA4HeightMm - kUnprintableBottomMm) / kMmPerInch * ppi_));
  }

  void SetFont(const FontSpec& font) override {
    font_ = font;
    // 10 points at 300 ppi give 10 * 300 / 72 = 41.7 pixels. The floor of 1 keeps a zero size out
    // of cairo's font matrix, which must be invertible.
    em_ = font.height > 0 ? font.height : std::max(1.0, font.pointSize * ppi_ / kPointsPerInch);
    bars_ = BarFace(font.face);
    const std::string face = bars_ ? "Courier New" : font.face;
    cairo_select_font_face(cr_, face.c_str(), font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.weight >= 700 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, em_);
    if (font.height > 0 && !bars_) {
      // A cell request: the whole line, ascent and descent, is that high, so
      // a page of n cells holds n lines.
      cairo_font_extents_t cell;
      cairo_font_extents(cr_, &cell);
      if (cell.ascent + cell.descent > 0) {
        // Extents grow in proportion to the size, so one correction is enough: if an em of 50
        // gives a cell of 56, em_ becomes 50 * 50 / 56 = 44.6 and the cell comes to about 50.
        em_ = em_ * font.height / (cell.ascent + cell.descent);
        cairo_set_font_size(cr_, em_);
      }
    }
    if (font.width > 0 && !bars_) {
      cairo_text_extents_t x;
      cairo_text_extents(cr_, "x", &x);
      if (x.x_advance > 0) {
        cairo_matrix_t matrix;
        // The advance was measured at size em_, so only the horizontal scale changes: em_ 40,
        // width 30 and an advance of 24 give 50 across and still 40 down.
        cairo_matrix_init_scale(&matrix, em_ * font.width / x.x_advance, em_);
        cairo_set_font_matrix(cr_, &matrix);
      }
    }
  }

  int32_t TextWidth(const std::string& text) override {
    if (auto pattern = Pattern(text)) return static_cast<int32_t>(std::lround(pattern->width * Module()));
    cairo_text_extents_t extents;
    const std::string utf8 = win::Cp1250ToUtf8(text);
    cairo_text_extents(cr_, utf8.c_str(), &extents);
    return static_cast<int32_t>(std::lround(extents.x_advance));
  }

  int32_t TextHeight(const std::string& text) override {
    if (Pattern(text)) return static_cast<int32_t>(std::lround(em_));
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    return static_cast<int32_t>(std::lround(extents.ascent + extents.descent));
  }

  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    if (auto pattern = Pattern(text)) {
      // Module() rounds to whole pixels, at least 1: em_ 100 gives 2.5, so 3, and em_ 50 gives
      // 1.25, so 1.
      const double module = Module();
      for (const Bar& bar : pattern->bars) {
        cairo_rectangle(cr_, x + bar.left * module, y, bar.width * module, em_);
      }
      cairo_fill(cr_);
      return;
    }
    cairo_font_extents_t font;
    cairo_font_extents(cr_, &font);
    const std::string utf8 = win::Cp1250ToUtf8(text);
    // cairo places text by its baseline while y is the top of the cell, hence the added ascent.
    cairo_move_to(cr_, x, y + font.ascent);
    cairo_show_text(cr_, utf8.c_str());
    if (font_.underline) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, utf8.c_str(), &extents);
      const double thickness = std::max(1.0, em_ / 15);
      cairo_rectangle(cr_, x, y + font.ascent + font.descent / 2, extents.x_advance, thickness);
      cairo_fill(cr_);
    }
  }

  void NewPage() override { cairo_show_page(cr_); }

  bool Finish() override {
    // Finishing writes out the rest of the file, so the status means something only afterwards.
    // cairo keeps the first error, so an earlier drawing failure shows here too.
    cairo_surface_finish(surface_);
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

 private:
  // Bars are as high as the face's characters; a module is a fortieth of that.
  double Module() const { return std::max(1.0, std::round(em_ / 40)); }
  // Gives nullopt both for an ordinary face and for text that cannot be encoded; callers treat the
  // two alike and use glyphs.
  std::optional<BarPattern> Pattern(const std::string& text) const {
    if (!bars_) return std::nullopt;
    return EncodeBars(*bars_, text);
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  int32_t ppi_;
  FontSpec font_;
  double em_ = 1;
  std::optional<BarSymbology> bars_;
};

}  // namespace

std::unique_ptr<Canvas> CreatePdfCanvas(const std::string& path, int32_t ppi) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kA4WidthMm / kMmPerInch * kPointsPerInch,
                                                      kA4HeightMm / kMmPerInch * kPointsPerInch);
  // cairo reports failure through the surface's status, not by a null pointer, and the failed
  // surface is released like any other.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::make_unique<PdfCanvasImpl>(surface, ppi);
}

void KeepGraphicsLibrariesLoaded() {
  // Already loaded with cairo: this only marks them never to be unloaded.
  for (const char* soname : {"libpixman-1.so.0", "libcairo.so.2"}) {
    dlopen(soname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace tarv::print
