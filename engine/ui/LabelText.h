#pragma once
// Text layout over the stand-in font: every glyph has a fixed advance (half the font size for
// ASCII, the full size for wide glyphs), lines are fontSize + spacingY apart. The colour markup
// "[rrggbb]" switches the colour and "[-]" returns to the previous one; markup takes no room.
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class TextAlignment { Left, Center, Right };

// UTF-8 helpers shared by the text code.
std::u32string utf8Decode(const std::string& s);
std::string utf8Encode(const std::u32string& s);

class LabelText {
 public:
  int fontSize = 20;
  float regionWidth = 1e6f;
  float regionHeight = 1e6f;
  int maxLines = 0;  // 0: no limit
  float spacingX = 0, spacingY = 0;
  bool encoding = true;  // markup is parsed
  TextAlignment alignment = TextAlignment::Left;

  float glyphWidth(char32_t ch) const;
  float lineHeight() const { return float(fontSize) + spacingY; }
  // How many lines the region and maxLines allow (0 when not one fits; any limit beyond the int
  // range is the int maximum). Never grows with the font size.
  int lineLimit() const;

  // Length of the markup symbol at i (0 when there is none). A colour symbol gives its colour.
  static int parseSymbol(const std::u32string& t, size_t i, Color* colour = nullptr, bool* pop = nullptr);
  static std::string stripSymbols(const std::string& text);

  // Fits text into the region at word boundaries, writing the line ends into finalText. Returns
  // whether the whole text fitted. With writeLineEnds false the lines are counted and cut the same
  // way but no line end is written (the printer then breaks long lines anywhere).
  bool wrapText(const std::string& text, std::string& finalText, bool keepCharCount, bool wrapLineColors,
                bool useEllipsis, bool writeLineEnds = true) const;

  // Printed position of each glyph (markup skipped): two corners per glyph, top-left then
  // bottom-right, origin at the region's top-left, y downwards negative; indices are code point
  // indices into text. A line also breaks where the next glyph would end beyond the region.
  void printCharacterPositions(const std::string& text, std::vector<Vec2>& verts, std::vector<int>& indices) const;
  Vec2 printedSize(const std::string& text) const;
  int printedLineCount(const std::string& text) const;
};

}  // namespace engine
