/*
 * Breaks and measures text with a simple glyph model in which a width depends only on the font
 * size and the code point. Strings are decoded from UTF-8 to code points, worked on and encoded
 * again. wrapText writes line ends into the text by words, while printCharacterPositions and
 * printedLineCount walk a finished text and break an overlong line at the glyph. printedSize joins
 * the results of these two, so both must keep the same line rule. With encoding on, colour symbols
 * take no width.
 */
#include "engine/ui/LabelText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

std::u32string utf8Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; len = 4; }
    else { out.push_back(0xFFFD); ++i; continue; }
    if (i + len > s.size()) { out.push_back(0xFFFD); break; }
    // Each following byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string utf8Encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) out.push_back(char(cp));
    else if (cp < 0x800) { out.push_back(char(0xC0 | (cp >> 6))); out.push_back(char(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {
int hexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}
}  // namespace

// Half the font size below 0x1100, the full size from there on: at size 20, 'A' is 10 wide and
// U+4E2D is 20.
float LabelText::glyphWidth(char32_t ch) const {
  if (ch == '\n') return 0;
  return ch < 0x1100 ? float(fontSize) * 0.5f : float(fontSize);
}

// Returns the length of the symbol at i, or 0 when the bracket is ordinary text: 3 for "[-]",
// which closes a colour, and 8 for six hex digits in brackets. Both out pointers may be null, and
// they are written only on a match.
int LabelText::parseSymbol(const std::u32string& t, size_t i, Color* colour, bool* pop) {
  if (i >= t.size() || t[i] != '[') return 0;
  if (i + 2 < t.size() && t[i + 1] == '-' && t[i + 2] == ']') {
    if (pop) *pop = true;
    return 3;
  }
  if (i + 7 < t.size() && t[i + 7] == ']') {
    int v[6];
    for (int k = 0; k < 6; ++k)
      if ((v[k] = hexDigit(t[i + 1 + k])) < 0) return 0;
    if (colour) {
      colour->r = float(v[0] * 16 + v[1]) / 255.f;
      colour->g = float(v[2] * 16 + v[3]) / 255.f;
      colour->b = float(v[4] * 16 + v[5]) / 255.f;
      colour->a = 1;
    }
    if (pop) *pop = false;
    return 8;
  }
  return 0;
}

std::string LabelText::stripSymbols(const std::string& text) {
  std::u32string t = utf8Decode(text), out;
  for (size_t i = 0; i < t.size();) {
    int n = parseSymbol(t, i);
    if (n > 0) { i += size_t(n); continue; }
    out.push_back(t[i++]);
  }
  return utf8Encode(out);
}

int LabelText::lineLimit() const {
  // Without maxLines only the height counts. The 0.01 forgives rounding: height 39.9 at line
  // height 20 gives 1.995, which still counts as two lines, while height 50 gives 2.5 and also
  // two.
  float limit = std::min(maxLines > 0 ? float(maxLines) : 1000000.f, regionHeight / lineHeight());
  float whole = std::floor(limit + 0.01f);
  if (!(whole >= 1.f)) return 0;  // NaN included
  // 2147483520 is the largest float below 2^31.
  return whole >= 2147483520.f ? std::numeric_limits<int>::max() : int(whole);
}

bool LabelText::wrapText(const std::string& text, std::string& finalText, bool keepCharCount, bool wrapLineColors,
                         bool useEllipsis, bool writeLineEnds) const {
  finalText.clear();
  if (regionWidth < 1 || regionHeight < 1 || lineHeight() < 1) return false;
  int maxLineCount = lineLimit();
  if (maxLineCount <= 0) return false;

  std::u32string t = utf8Decode(text.empty() ? std::string(" ") : text);
  std::u32string out;
  std::vector<std::u32string> colours;  // open colour symbols, for wrapLineColors
  const size_t n = t.size();
  size_t start = 0;  // start of the word not yet written
  int lineCount = 1;
  float remaining = regionWidth;
  bool lineHasWords = false;
  bool fitted = true;

  auto newLine = [&]() {
    ++lineCount;
    remaining = regionWidth;
    lineHasWords = false;
    if (writeLineEnds) {
      // A space at the break becomes the line end, so the length stays the same; a break inside a
      // word still adds a character.
      if (keepCharCount && !out.empty() && out.back() == ' ') out.back() = '\n';
      else out.push_back('\n');
    }
    if (wrapLineColors && !colours.empty()) out += colours.back();
  };
  // With region width 100, font size 20 and no spacing, the dots take 30, so glyphs are dropped
  // until the line is at most 70 wide.
  auto applyEllipsis = [&]() {
    if (!useEllipsis) return;
    // Drop glyphs from the end of the last line until "..." fits.
    float dots = 3 * (glyphWidth('.') + spacingX);
    size_t lineStart = out.rfind(U'\n');
    lineStart = lineStart == std::u32string::npos ? 0 : lineStart + 1;
    auto width = [&]() {
      float w = 0;
      for (size_t k = lineStart; k < out.size();) {
        int s = encoding ? parseSymbol(out, k) : 0;
        if (s > 0) { k += size_t(s); continue; }
        w += glyphWidth(out[k++]) + spacingX;
      }
      return w;
    };
    while (out.size() > lineStart && width() + dots > regionWidth) out.pop_back();
    out += U"...";
  };

  size_t i = 0;
  while (i < n) {
    char32_t ch = t[i];
    if (ch == '\n') {
      // A line end on the last allowed line means the text does not fit, even when nothing follows
      // it.
      if (lineCount == maxLineCount) {
        out.append(t, start, i - start);
        fitted = false;
        start = n;
        break;
      }
      out.append(t, start, i - start + 1);
      ++lineCount;
      remaining = regionWidth;
      lineHasWords = false;
      start = ++i;
      continue;
    }
    if (encoding) {
      Color c;
      bool pop = false;
      int s = parseSymbol(t, i, &c, &pop);
      if (s > 0) {
        if (wrapLineColors) {
          if (pop) { if (!colours.empty()) colours.pop_back(); }
          else colours.push_back(t.substr(i, size_t(s)));
        }
        i += size_t(s);
        continue;
      }
    }
    remaining -= glyphWidth(ch) + spacingX;
    if (remaining < 0) {
      if (ch == ' ') {
        // The word fits; only its trailing space overflows.
        out.append(t, start, i - start);
        if (lineCount == maxLineCount) { fitted = i + 1 >= n; if (!fitted) applyEllipsis(); start = n; break; }
        // With keepCharCount, newLine turns this space into the line end. Otherwise, when line
        // ends are written, the space is dropped.
        if (!writeLineEnds) out.push_back(' ');
        else if (keepCharCount) out.push_back(' ');
        newLine();
        start = ++i;
        continue;
      }
      if (lineHasWords && lineCount < maxLineCount) {
        // Restart the word on a new line.
        newLine();
        // Going back measures the word again on the fresh line. At width 100 and size 20, "hello "
        // leaves 40, the 'd' of "world" overflows, and the result is "hello\nworld". newLine
        // clears lineHasWords, so the same word cannot go back twice.
        i = start;
        continue;
      }
      // Cut the word at the overflowing glyph.
      out.append(t, start, i - start);
      if (lineCount == maxLineCount) { fitted = false; applyEllipsis(); start = n; break; }
      newLine();
      start = i;
      // The overflowing glyph opens the new line, so its width is charged here. Moving past it
      // guarantees progress even when the region is narrower than one glyph.
      remaining = regionWidth - (glyphWidth(ch) + spacingX);
      ++i;
      continue;
    }
    if (ch == ' ') {
      out.append(t, start, i - start + 1);
      start = i + 1;
      lineHasWords = true;
    }
    ++i;
  }
  if (start < n && fitted) out.append(t, start, n - start);
  finalText = utf8Encode(out);
  return fitted;
}

// Gives two corners per printed glyph, top-left then bottom-right, with y going down from 0.
// indices holds the glyph's position in decoded code points, not bytes; line ends and symbols get
// no entry.
void LabelText::printCharacterPositions(const std::string& text, std::vector<Vec2>& verts,
                                        std::vector<int>& indices) const {
  verts.clear();
  indices.clear();
  std::u32string t = utf8Decode(text);
  float x = 0, y = 0;
  size_t lineFirst = 0;  // first vertex of the current line
  auto align = [&](float lineWidth) {
    float off = 0;
    if (alignment == TextAlignment::Center) off = (regionWidth - lineWidth) * 0.5f;
    else if (alignment == TextAlignment::Right) off = regionWidth - lineWidth;
    // Label passes a width of 100000 for free resizing; centring in that would push the text far
    // out of place.
    if (regionWidth >= 1e5f) off = 0;
    for (size_t k = lineFirst; k < verts.size(); ++k) verts[k].x += off;
    lineFirst = verts.size();
  };
  for (size_t i = 0; i < t.size();) {
    char32_t ch = t[i];
    if (ch == '\n') {
      align(x > 0 ? x - spacingX : 0);
      x = 0;
      y += lineHeight();
      ++i;
      continue;
    }
    int s = encoding ? parseSymbol(t, i) : 0;
    if (s > 0) { i += size_t(s); continue; }
    float w = glyphWidth(ch);
    // The x > 0 test keeps a glyph wider than the region on its own line instead of leaving an
    // empty line before it.
    if (x > 0 && x + w > regionWidth + 1e-4f) {
      align(x - spacingX);
      x = 0;
      y += lineHeight();
    }
    verts.push_back({x, -y});
    verts.push_back({x + w, -y - float(fontSize)});
    indices.push_back(int(i));
    x += w + spacingX;
    ++i;
  }
  align(x > 0 ? x - spacingX : 0);
}

Vec2 LabelText::printedSize(const std::string& text) const {
  std::vector<Vec2> v;
  std::vector<int> idx;
  printCharacterPositions(text, v, idx);
  int lines = printedLineCount(text);
  float w = 0;
  for (size_t k = 1; k < v.size(); k += 2) w = std::max(w, v[k].x);
  // Aligned lines do not start at 0, so the leftmost edge is taken off: a 40 wide line centred in
  // 100 runs from 30 to 70 and measures 40.
  if (alignment != TextAlignment::Left && regionWidth < 1e5f && !v.empty()) {
    float minX = 1e30f;
    for (size_t k = 0; k < v.size(); k += 2) minX = std::min(minX, v[k].x);
    w -= minX;
  }
  return {w, lines > 0 ? float(lines) * lineHeight() - spacingY : 0.f};
}

// A trailing line end counts as one more line, so "a\n" gives 2, and empty text gives 0.
int LabelText::printedLineCount(const std::string& text) const {
  std::u32string t = utf8Decode(text);
  if (t.empty()) return 0;
  int lines = 1;
  float x = 0;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == '\n') { ++lines; x = 0; ++i; continue; }
    int s = encoding ? parseSymbol(t, i) : 0;
    if (s > 0) { i += size_t(s); continue; }
    float w = glyphWidth(t[i]);
    if (x > 0 && x + w > regionWidth + 1e-4f) { ++lines; x = 0; }
    x += w + spacingX;
    ++i;
  }
  return lines;
}

}  // namespace engine
