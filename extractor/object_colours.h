// The colour of each object in the pictures of levels: taken from its name,
// so that an object keeps its colour from run to run and from picture to
// picture, and made distinct among the objects of one picture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Colour&) const = default;

  // "#rrggbb".
  std::string hex() const;
  // True for a colour on which dark text reads better than light.
  bool is_light() const;
};

// EMPTY's colour: a light one, so that the objects stand out.
inline constexpr Colour kEmptyColour{0xEE, 0xEA, 0xE1};

class ObjectColours {
 public:
  // Colours for the objects `names` (repeats and EMPTY allowed). Each name
  // gets the colour of a fixed palette that its name leads to; where two
  // names lead to one colour, the later of them in byte order takes the
  // next free one. Past the palette, colours are made that differ from
  // every one taken; so every name gets a colour of its own.
  explicit ObjectColours(std::vector<std::string> names);

  // The colour of `name`: EMPTY's for "EMPTY" and for a name not given.
  Colour of(const std::string& name) const;

 private:
  std::map<std::string, Colour> colours_;
};
