/*
 * Checks how label text is wrapped, measured and fitted, first on LabelText alone and then through
 * the Label component. LabelText holds plain settings such as font size, region and line limit,
 * and wrapText() writes the broken text and returns whether all of it fitted. Label applies those
 * settings according to its overflow mode: it cuts the text, shrinks the font or resizes itself.
 * Expected values rest on fixed glyph widths of half the font size for ASCII, so they can be
 * worked out by hand. The shrink result is also compared with a simple reference loop.
 */
#include "engine/ui/Label.h"
#include "engine/ui/LabelText.h"
#include "support/TestSupport.h"

#include <limits>

using namespace engine;

namespace {

// Font size 20: every ASCII glyph is 10 units wide, lines are 20 units apart.
LabelText settings(float width, float height = 1000, int maxLines = 0) {
  LabelText t;
  t.fontSize = 20;
  t.regionWidth = width;
  t.regionHeight = height;
  // Zero means no line count limit. The default height of 1000 leaves room for 50 lines, so only
  // the width matters unless a test passes a height.
  t.maxLines = maxLines;
  return t;
}

TEST(LabelTextTest, WrapsAtWordBoundaries) {
  // The flag is wrapText()'s return value: it turns false as soon as some text had to be dropped,
  // not when lines were merely broken.
  struct Case {
    const char* text;
    float width;
    int maxLines;
    const char* expected;
    bool fits;
  };
  // A width of 100 holds ten glyphs, so "hello world" with eleven must break. The markup case is
  // an exact fit: "red word" is eight glyphs, 80 units, and still stays on one line.
  const Case cases[] = {
      {"hello world foo", 100, 0, "hello\nworld foo", true},
      {"hello world", 200, 0, "hello world", true},
      {"abcdefghijklmno", 100, 0, "abcdefghij\nklmno", true},    // a long word is cut
      {"one two three four", 100, 1, "one two th", false},       // the last line is cut anywhere
      {"line1\nline2", 100, 0, "line1\nline2", true},            // own line ends kept
      {"line1\nline2", 100, 1, "line1", false},
      {"[ff0000]red[-] word here", 80, 0, "[ff0000]red[-] word\nhere", true},  // markup takes no room
      {"", 100, 0, " ", true},
  };
  for (const Case& c : cases) {
    std::string out;
    bool fits = settings(c.width, 1000, c.maxLines).wrapText(c.text, out, true, false, false);
    EXPECT_EQ(out, c.expected) << c.text;
    EXPECT_EQ(fits, c.fits) << c.text;
  }
}

TEST(LabelTextTest, RegionLimitsAndEllipsis) {
  // Starts non-empty to show that a failed wrap clears the output instead of leaving old text in
  // it.
  std::string out = "x";
  EXPECT_FALSE(settings(0.5f).wrapText("abc", out, true, false, false));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(settings(100, 10).wrapText("abc", out, true, false, false));  // no whole line fits
  EXPECT_EQ(out, "");
  // Two lines of height; the rest is cut and ends in "...".
  EXPECT_FALSE(settings(100, 40).wrapText("aaaa bbbb cccc dddd eeee", out, true, false, true));
  // The dots count towards the width: seven characters plus three dots make the ten glyphs that a
  // line of 100 holds.
  EXPECT_EQ(out, "aaaa bbbb\ncccc dd...");
}

TEST(LabelTextTest, WithoutLineEndsCountsTheSameLinesAndWritesNone) {
  std::string words, plain;
  LabelText s = settings(100, 40);
  bool a = s.wrapText("abcdefghijklmnopqrstuvwxyz", words, true, false, false);
  // The last argument turns off written line ends. Two lines of ten letters still limit the text,
  // so both outputs stop after "t".
  bool b = s.wrapText("abcdefghijklmnopqrstuvwxyz", plain, true, false, false, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(words, "abcdefghij\nklmnopqrst");
  EXPECT_EQ(plain, "abcdefghijklmnopqrst");
  // The printer breaks the long line where it reaches the region's edge.
  EXPECT_EQ(s.printedLineCount(plain), 2);
}

TEST(LabelTextTest, LineColoursCarryOverWhenAsked) {
  std::string out;
  // Seven glyphs need 70 units and the region has 60, so the text breaks at the space and the
  // colour still open there is written again on the second line.
  settings(60).wrapText("[00ff00]aaa bbb", out, true, true, false);
  EXPECT_EQ(out, "[00ff00]aaa\n[00ff00]bbb");
}

TEST(LabelTextTest, CharacterPositions) {
  std::vector<Vec2> v;
  std::vector<int> idx;
  LabelText s = settings(100);
  s.printCharacterPositions("ab\n[ff0000]c", v, idx);
  // Indices count characters of the source text, markup included: the tag takes 3 to 10, so "c" is
  // at 11. The line end gets no entry.
  ASSERT_EQ(idx, (std::vector<int>{0, 1, 11}));
  // Every character has two corners, top left at 2 * i and bottom right at 2 * i + 1, with y
  // falling by 20 for each line.
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[2], Vec2(10, 0));
  EXPECT_EQ(v[3], Vec2(20, -20));
  EXPECT_EQ(v[4], Vec2(0, -20));  // "c" starts the second line
  EXPECT_EQ(v[5], Vec2(10, -40));

  s.alignment = TextAlignment::Center;
  s.spacingX = 2;
  s.printCharacterPositions("ab", v, idx);
  // Line width 10 + 2 + 10 = 22, centred in 100.
  EXPECT_NEAR(v[0].x, 39, 1e-4);
  // The second glyph starts after the first one and the spacing: 39 + 10 + 2.
  EXPECT_NEAR(v[2].x, 51, 1e-4);

  // Wide glyphs take the whole font size.
  LabelText w = settings(100);
  w.printCharacterPositions(utf8Encode(U"\u4e2d\u6587"), v, idx);
  EXPECT_EQ(v[2].x, 20);
}

TEST(LabelTextTest, MarkupParsingAndStripping) {
  Color c;
  // Starts true so that the first call is seen to reset it for a colour tag.
  bool pop = true;
  std::u32string t = U"[1D953F]x[-]";
  // The result is the number of characters the symbol takes, 8 for a colour tag and 3 for "[-]".
  // Zero means there is no symbol, as with the non-hex digit below, and such text is kept by
  // stripSymbols().
  EXPECT_EQ(LabelText::parseSymbol(t, 0, &c, &pop), 8);
  EXPECT_FALSE(pop);
  EXPECT_NEAR(c.g, 0x95 / 255.f, 1e-6);
  EXPECT_EQ(LabelText::parseSymbol(t, 9, &c, &pop), 3);
  EXPECT_TRUE(pop);
  EXPECT_EQ(LabelText::parseSymbol(U"[12345g]", 0), 0);
  EXPECT_EQ(LabelText::stripSymbols("[453722]a[FFFFFB]b[-]c[x]"), "abc[x]");
}

class LabelTest : public testing_support::WorldTest {};

TEST_F(LabelTest, ProcessingFollowsTheOverflowMode) {
  auto* l = SceneObject::create("L")->addComponent<Label>();
  l->setSize(100, 40);
  l->setOverflow(LabelOverflow::ClampContent);
  l->setText("aaaa bbbb cccc");
  EXPECT_EQ(l->processedText(), "aaaa bbbb\ncccc");
  EXPECT_EQ(l->finalFontSize(), 20);

  // Shrinking retries the size in steps of 2 until the text fits.
  l->setOverflow(LabelOverflow::ShrinkContent);
  l->setText("aaaa bbbb cccc dddd eeee");
  // At size 16 a line holds 12 glyphs, the text needs three lines and only two fit. At 14 glyphs
  // are 7 wide, so 14 of them take 98 units and two lines take 28.
  EXPECT_EQ(l->finalFontSize(), 14);
  EXPECT_EQ(l->processedText(), "aaaa bbbb cccc\ndddd eeee");
}

TEST_F(LabelTest, ResizeModesTakeThePrintedSize) {
  auto* l = SceneObject::create("L")->addComponent<Label>();
  l->setOverflow(LabelOverflow::ResizeFreely);
  l->setText("abc\nde");
  // The size changes only when the text is processed, so this has to come before reading width and
  // height. The longest line has three glyphs, 30 units, and two lines are 40 high.
  l->processText();
  EXPECT_EQ(l->width(), 30);
  EXPECT_EQ(l->height(), 40);
  l->setOverflow(LabelOverflow::ResizeHeight);
  l->setWidth(50);
  l->setText("aaaa bbbb cccc");
  l->processText();
  EXPECT_EQ(l->processedText(), "aaaa\nbbbb\ncccc");
  EXPECT_EQ(l->height(), 60);
  l->setMaxLineCount(2);
  l->processText();
  // The last permitted line is cut anywhere, so it keeps five glyphs, the trailing space included.
  EXPECT_EQ(l->processedText(), "aaaa\nbbbb ");
}

TEST(LabelTextTest, HugeLineLimitsAndHeightsStayInRange) {
  struct Case {
    int maxLines;
    float height;
    // The limit is the smaller of the line count and the whole lines that fit: height 100 gives 5,
    // height 19 gives none. With a count of 0, one million stands in as the bound. Huge, infinite
    // or NaN quotients must be bounded before they become an int, since that conversion is
    // undefined in C++ when out of range.
    int limit;
  } cases[] = {
      {2147483647, 3e38f, 2147483647},
      {2147483647, std::numeric_limits<float>::infinity(), 2147483647},
      {0, std::numeric_limits<float>::infinity(), 1000000},
      {2147483647, 100, 5},
      {3, 1e30f, 3},
      {0, 19, 0},
      {0, std::numeric_limits<float>::quiet_NaN(), 1000000},
  };
  for (auto& c : cases) {
    LabelText t = settings(100, c.height, c.maxLines);
    EXPECT_EQ(t.lineLimit(), c.limit) << c.maxLines << " " << c.height;
    std::string out;
    t.wrapText("aaaa bbbb cccc", out, true, false, false);
  }
  LabelText neg = settings(100, 100);
  // Makes the distance between lines negative, which must yield no lines rather than a negative or
  // huge count.
  neg.spacingY = -1e30f;
  EXPECT_EQ(neg.lineLimit(), 0);
}

// Shrink-to-fit as plainly written: every size from the label's own down in steps of 2.
int walkedSize(LabelText s, const std::string& text, int fontSize, std::string& out) {
  // Keeps the last size tried even if it did not fit. Even starts end at 2 and odd ones at 1, so
  // 2000 and 1999 differ when nothing fits.
  int last = fontSize;
  for (int size = fontSize; size > 0; size -= 2) {
    s.fontSize = last = size;
    if (s.wrapText(text, out, true, false, false) || size <= 2) break;
  }
  return last;
}

TEST_F(LabelTest, ShrinkToFitPicksTheSizeOfTheWalkInStepsOfTwo) {
  // Start sizes must not exceed Label::kMaxFontSize, because the label clamps its size while the
  // walk starts from the number given here. As an example, "a" in 5000 x 1999 from 2048 must give
  // 1998, the first even size no taller than the region.
  struct Case {
    const char* text;
    float width, height;
    int fontSize, maxLines;
    float spacingY;
  } cases[] = {
      {"aaaa bbbb cccc dddd eeee", 100, 40, 20, 0, 0},
      {"aaaa bbbb cccc dddd eeee", 100, 40, 2000, 0, 0},
      {"aaaa bbbb cccc dddd eeee", 100, 40, 2047, 0, 0},
      {"aaaa bbbb cccc dddd eeee", 100, 40, 2000, 1, 0},
      {"a", 1000, 1000, 2048, 0, 0},
      {"a", 5000, 1999, 2048, 0, 0},
      {"word", 100, 0.5f, 2000, 0, 0},   // no size fits: the walk's last size
      {"word", 100, 0.5f, 1999, 0, 0},
      {"word word word", 0.5f, 300, 500, 0, 0},
      {"x y z", 30, 100, 1500, 0, 30},
      {"x y z", 30, 100, 1500, 0, -5},
      {"[ff0000]red[-] words to fit in here", 120, 90, 999, 0, 2},
      {"", 100, 10, 2000, 0, 0},
      {"\n\n\n", 100, 60, 300, 2, 0},
  };
  for (auto& c : cases) {
    auto* l = SceneObject::create("L")->addComponent<Label>();
    l->setSize(c.width, c.height);
    l->setOverflow(LabelOverflow::ShrinkContent);
    l->setMaxLineCount(c.maxLines);
    l->setSpacing(0, c.spacingY);
    l->setFontSize(c.fontSize);
    l->setText(c.text);
    // Taken after all setters so the walk sees the same region, spacing and line limit; it
    // replaces only the font size.
    LabelText s = l->textSettings();
    std::string expected;
    int size = walkedSize(s, c.text, c.fontSize, expected);
    EXPECT_EQ(l->finalFontSize(), size) << c.text << " from " << c.fontSize;
    EXPECT_EQ(l->processedText(), expected) << c.text << " from " << c.fontSize;
  }
}

TEST_F(LabelTest, FontSizesAreBounded) {
  testing_support::LogCapture log;
  auto* l = SceneObject::create("L")->addComponent<Label>();
  l->setSize(100, 40);
  l->setOverflow(LabelOverflow::ShrinkContent);
  l->setText("aaaa bbbb cccc dddd eeee");
  l->setFontSize(2000000000);
  EXPECT_EQ(l->fontSize(), Label::kMaxFontSize);
  EXPECT_TRUE(log.contains(LogKind::Warning, "font size 2000000000"));
  // The same answer as from size 20. Steps of 2 reach 14 only from an even start, so the upper
  // bound has to stay even.
  EXPECT_EQ(l->finalFontSize(), 14);
  // Through the class description (templates and Lua), numbers beyond int saturate first.
  const FieldDesc* f = Label::staticClass().findField("fontSize");
  ASSERT_TRUE(f);
  f->set(l, Value(1e19));
  EXPECT_EQ(l->fontSize(), Label::kMaxFontSize);
  f->set(l, Value(30.0));
  EXPECT_EQ(l->fontSize(), 30);
  const FieldDesc* lines = Label::staticClass().findField("maxLineCount");
  ASSERT_TRUE(lines);
  // This field has no clamp of its own, so the saturated int is visible as it is.
  lines->set(l, Value(-1e19));
  EXPECT_EQ(l->maxLineCount(), std::numeric_limits<int>::min());
}

}  // namespace
