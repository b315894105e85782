#pragma once
// Colours from hexadecimal text and the screen scale.
//
// There is no screen here: the screen's pixels per inch are a setting of the
// process, 96 by 96 (the 100% scale) unless the host or a test sets others.
// That one value stands in for the system DPI as well.
//
// Thread use: all functions may be called from any thread.
#include <cstdint>
#include <string>

// "#3f8a00" -> red 0x3f + green 0x8a * 256 + blue 0x00 * 65536. Blanks at
// the ends and every "#" are dropped; each of the pairs at characters 1-2,
// 3-4 and 5-6 that is not hexadecimal (or missing) counts as 0.
int32_t HexToColor(const std::string& Text);

// The larger of the screen's horizontal and vertical pixels per inch.
int32_t GetScreenDpi();

// The system DPI as a percentage of 96, rounded to the nearest integer
// (halves to even): 120 DPI -> 125, 288 DPI -> 300.
int32_t ScreenScalePercent();

// Sets the screen's pixels per inch; values below 1 restore 96.
void SetScreenPixelsPerInch(int32_t horizontal, int32_t vertical);
