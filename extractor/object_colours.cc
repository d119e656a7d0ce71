#include "object_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "failure.h"

namespace {

// Colours far apart from each other and from EMPTY's, each clear on white.
const std::array<Colour, 20> kPalette = {{
    {0xE6, 0x19, 0x4B},  // red
    {0x3C, 0xB4, 0x4B},  // green
    {0xFF, 0xC8, 0x19},  // yellow
    {0x43, 0x63, 0xD8},  // blue
    {0xF5, 0x82, 0x31},  // orange
    {0x91, 0x1E, 0xB4},  // purple
    {0x42, 0xD4, 0xF4},  // cyan
    {0xF0, 0x32, 0xE6},  // magenta
    {0xA4, 0xD6, 0x3A},  // lime
    {0xF4, 0xA6, 0xC1},  // pink
    {0x46, 0x99, 0x90},  // teal
    {0xC3, 0xA6, 0xF2},  // lavender
    {0x9A, 0x63, 0x24},  // brown
    {0x80, 0x00, 0x00},  // maroon
    {0x7F, 0xE0, 0xA8},  // mint
    {0x80, 0x80, 0x00},  // olive
    {0xFF, 0xC0, 0x8A},  // apricot
    {0x00, 0x00, 0x75},  // navy
    {0x8C, 0x8C, 0x8C},  // grey
    {0x33, 0x33, 0x33},  // charcoal
}};

// FNV-1a over the name's bytes: the same on every system and in every run.
std::uint32_t name_hash(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// The colour of hue `hue` (degrees), saturation and lightness from 0 to 1.
Colour from_hsl(double hue, double saturation, double lightness) {
  double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  double h = std::fmod(hue, 360.0) / 60.0;
  double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = x;
  } else if (h < 2) {
    r = x, g = chroma;
  } else if (h < 3) {
    g = chroma, b = x;
  } else if (h < 4) {
    g = x, b = chroma;
  } else if (h < 5) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  double m = lightness - chroma / 2;
  auto channel = [m](double value) { return static_cast<std::uint8_t>(std::lround((value + m) * 255)); };
  return {channel(r), channel(g), channel(b)};
}

// The k-th colour past the palette: hues a golden angle apart, in three
// lightnesses, for pictures of more objects than the palette holds.
Colour made_colour(std::uint32_t k) {
  const double lightness[] = {0.45, 0.62, 0.32};
  return from_hsl(k * 137.508, 0.65, lightness[k % 3]);
}

}  // namespace

std::string Colour::hex() const { return formatted("#%02x%02x%02x", red, green, blue); }

bool Colour::is_light() const { return 299 * red + 587 * green + 114 * blue > 150000; }

ObjectColours::ObjectColours(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::array<bool, kPalette.size()> taken{};
  std::vector<Colour> used = {kEmptyColour};
  std::uint32_t made = 0;
  for (const std::string& name : names) {
    if (name == "EMPTY") continue;
    Colour colour;
    bool found = false;
    const size_t first = name_hash(name) % kPalette.size();
    for (size_t step = 0; step < kPalette.size() && !found; ++step) {
      size_t slot = (first + step) % kPalette.size();
      if (taken[slot]) continue;
      taken[slot] = true;
      colour = kPalette[slot];
      found = true;
    }
    while (!found) {
      colour = made_colour(made++);
      found = std::find(used.begin(), used.end(), colour) == used.end();
    }
    used.push_back(colour);
    colours_[name] = colour;
  }
}

Colour ObjectColours::of(const std::string& name) const {
  auto found = colours_.find(name);
  return found == colours_.end() ? kEmptyColour : found->second;
}
