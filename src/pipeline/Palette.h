#pragma once
// The display palettes: 128 entries of red, green, blue. Entry 0 shows the coldest displayed
// value, entry 127 the hottest.
#include <array>
#include <cstdint>

namespace pipeline {

constexpr int kPaletteEntries = 128;
using Palette = std::array<std::uint8_t, kPaletteEntries * 3>;

// Selection indices of the palette combo box.
enum PaletteIndex : int { PaletteGrey = 0, PaletteIron = 1, PaletteRainbow = 2 };

// Entry k is (k, k, k): black to mid-grey, not to white.
const Palette& GreyPalette();
const Palette& IronPalette();
const Palette& RainbowPalette();

// The palette of a combo-box selection, or nullptr for any other index (such as -1 for an empty
// selection), which callers treat as "leave the palette as it is".
const Palette* PaletteForIndex(int index);

} // namespace pipeline
