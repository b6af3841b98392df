/*
 * Lays out a text widget lazily: the setters store a value and mark the layout stale, and the
 * getters of processed results first bring it up to date through ensureProcessed. processText
 * picks a font size, wraps the text through LabelText and, in the resize modes, fits the widget to
 * the printed text. The size it settles on stays in finalFontSize_, which textSettings hands on
 * for measuring.
 */
#include "engine/ui/Label.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"

namespace engine {

void Label::describe(ClassBuilder<Label>& b) {
  b.property("text", FieldKind::String, [](Label* l) { return l->text(); },
             [](Label* l, const Value& v) { l->setText(v.isString() ? v.asString() : v.toText()); }, kDefault);
  b.property("fontSize", FieldKind::Int, [](Label* l) { return l->fontSize(); },
             [](Label* l, const Value& v) { l->setFontSize(numberTo<int>(v.asNumber())); }, kDefault);
  b.property("overflowMethod", FieldKind::Enum, [](Label* l) { return int64_t(l->overflow()); },
             [](Label* l, const Value& v) { l->setOverflow(LabelOverflow(v.asInt())); }, kDefault);
  b.property("maxLineCount", FieldKind::Int, [](Label* l) { return l->maxLineCount(); },
             [](Label* l, const Value& v) { l->setMaxLineCount(numberTo<int>(v.asNumber())); }, kDefault);
  b.property("spacingX", FieldKind::Float, [](Label* l) { return l->spacingX(); },
             [](Label* l, const Value& v) { l->setSpacing(float(v.asNumber()), l->spacingY()); }, kDefault);
  b.property("spacingY", FieldKind::Float, [](Label* l) { return l->spacingY(); },
             [](Label* l, const Value& v) { l->setSpacing(l->spacingX(), float(v.asNumber())); }, kDefault);
  b.field("alignment", &Label::alignment);
  b.field("supportEncoding", &Label::supportEncoding);
  b.field("useEllipsis", &Label::useEllipsis);
  b.field("fontName", &Label::fontName);
  b.property("processedText", FieldKind::String, [](Label* l) { return l->processedText(); },
             [](Label*, const Value&) {}, kLua | kReadOnly);
}

void Label::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  needsProcess_ = true;
  markChanged();
}
void Label::setFontSize(int s) {
  // Sizes over the limit are clamped with a warning, while sizes below 1 are ignored: 3000 becomes
  // 2048, and 0 leaves the old size in place.
  if (s > kMaxFontSize) {
    logWarning("[Label] font size " + std::to_string(s) + " is set to " + std::to_string(kMaxFontSize));
    s = kMaxFontSize;
  }
  if (s == fontSize_ || s < 1) return;
  fontSize_ = s;
  needsProcess_ = true;
  markChanged();
}
void Label::setOverflow(LabelOverflow o) {
  if (o == overflow_) return;
  overflow_ = o;
  needsProcess_ = true;
  markChanged();
}
void Label::setMaxLineCount(int n) {
  if (n == maxLines_) return;
  maxLines_ = n;
  needsProcess_ = true;
  markChanged();
}
void Label::setSpacing(float x, float y) {
  if (x == spacingX_ && y == spacingY_) return;
  spacingX_ = x;
  spacingY_ = y;
  needsProcess_ = true;
  markChanged();
}

LabelText Label::textSettings() const {
  LabelText s;
  // The size the last layout chose, not the requested one: a label of size 20 shrunk to 14 must be
  // measured at 14.
  s.fontSize = finalFontSize_;
  s.regionWidth = width_;
  s.regionHeight = height_;
  s.maxLines = maxLines_;
  s.spacingX = spacingX_;
  s.spacingY = spacingY_;
  s.encoding = supportEncoding;
  s.alignment = alignment;
  return s;
}

bool Label::wrap(const LabelText& settings, const std::string& text, std::string& out, bool keepCharCount,
                 bool wrapLineColors, bool ellipsis) {
  return settings.wrapText(text, out, keepCharCount, wrapLineColors, ellipsis);
}

namespace {
// The first size of the walk fontSize, fontSize - 2, ... at which one line fits the height, or the
// walk's last size. The sizes before it cannot fit, so the walk would only have tried and failed.
int firstSizeWithALine(LabelText s, int fontSize) {
  auto noLine = [&](int size) {
    s.fontSize = size;
    return s.lineHeight() >= 1 && s.lineLimit() <= 0;  // true for every size above some bound
  };
  // Halving works because the sizes without a line come first in the walk. For size 20 the steps
  // are 0 to 9 (20 down to 2) and the first probe is step 4, size 12; if that has no line, the
  // search goes on from step 5, size 10.
  int lo = 0, hi = (fontSize - 1) / 2;  // steps down; the walk ends at step hi
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (noLine(fontSize - 2 * mid)) lo = mid + 1;
    else hi = mid;
  }
  return fontSize - 2 * lo;
}
}  // namespace

void Label::processText(bool /*legacyMode*/, bool full) {
  needsProcess_ = false;
  finalFontSize_ = fontSize_;
  LabelText s = textSettings();
  if (overflow_ == LabelOverflow::ResizeFreely) {
    s.regionWidth = 100000;
    s.regionHeight = 100000;
  } else if (overflow_ == LabelOverflow::ResizeHeight) {
    s.regionHeight = 100000;
  }
  bool ellipsis = useEllipsis && overflow_ == LabelOverflow::ClampContent;
  int first = fontSize_;
  if (overflow_ == LabelOverflow::ShrinkContent) first = firstSizeWithALine(s, fontSize_);
  // Only ShrinkContent goes round again. It ends at size 2 or 1 even if the text still does not
  // fit, and that last attempt stays as the result.
  for (int size = first; size > 0; size -= 2) {
    s.fontSize = size;
    finalFontSize_ = size;
    // Keeping the character count turns the space at a break into the line end instead of adding
    // one.
    bool fits = wrap(s, text_, processed_, true, false, ellipsis);
    if (overflow_ != LabelOverflow::ShrinkContent || fits || size <= 2) break;
  }
  processedW_ = width_;
  processedH_ = height_;
  if (!full) return;
  Vec2 printed = s.printedSize(processed_);
  if (overflow_ == LabelOverflow::ResizeFreely) {
    setSize(std::ceil(std::max(printed.x, 2.f)), std::ceil(std::max(printed.y, 2.f)));
  } else if (overflow_ == LabelOverflow::ResizeHeight) {
    setHeight(std::ceil(std::max(printed.y, 2.f)));
  }
  // Resizing may have changed width_ and height_, so the laid-out size is recorded again; with the
  // old one, the next ensureProcessed would lay the text out once more.
  needsProcess_ = false;
  processedW_ = width_;
  processedH_ = height_;
}

void Label::ensureProcessed() {
  // The size comparison catches resizes of the widget, which do not set needsProcess_ here.
  if (needsProcess_ || width_ != processedW_ || height_ != processedH_) processText();
}

const std::string& Label::processedText() {
  ensureProcessed();
  return processed_;
}

int Label::finalFontSize() {
  ensureProcessed();
  return finalFontSize_;
}

Vec2 Label::printedSize() {
  ensureProcessed();
  return textSettings().printedSize(processed_);
}

void Label::printCharacterPositions(const std::string& text, std::vector<Vec2>& verts, std::vector<int>& indices) {
  // Settles finalFontSize_, which textSettings copies. The text printed is the argument, not the
  // processed text.
  ensureProcessed();
  textSettings().printCharacterPositions(text, verts, indices);
}

}  // namespace engine
