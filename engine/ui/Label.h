#pragma once
// A text widget. processText() fits the text into the widget's rectangle according to the
// overflow mode and keeps the result (line ends included) as the processed text.
#include <string>
#include <vector>

#include "engine/ui/LabelText.h"
#include "engine/ui/Widget.h"

namespace engine {

enum class LabelOverflow { ShrinkContent, ClampContent, ResizeFreely, ResizeHeight };

class Label : public Widget {
  ENGINE_CLASS(Label, Widget)

 public:
  // Font sizes beyond this are set to it: shrink-to-fit walks down from the size in steps of 2.
  static constexpr int kMaxFontSize = 2048;

  static void describe(ClassBuilder<Label>& b);
  Label() { checkMaterialOnEveryChange(); }  // `fontName` is a plain field

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  int fontSize() const { return fontSize_; }
  void setFontSize(int s);
  LabelOverflow overflow() const { return overflow_; }
  void setOverflow(LabelOverflow o);
  int maxLineCount() const { return maxLines_; }
  void setMaxLineCount(int n);
  float spacingX() const { return spacingX_; }
  float spacingY() const { return spacingY_; }
  void setSpacing(float x, float y);
  TextAlignment alignment = TextAlignment::Left;
  bool supportEncoding = true;
  bool useEllipsis = false;
  std::string fontName = "standin";

  // The text as laid out, and the size actually used for it.
  const std::string& processedText();
  int finalFontSize();
  Vec2 printedSize();

  // Text settings for this label's current size, font size and spacing.
  LabelText textSettings() const;
  // Character corners of `text` as this label prints it, relative to the rectangle's top-left.
  void printCharacterPositions(const std::string& text, std::vector<Vec2>& verts, std::vector<int>& indices);

  // The label's text processing; subclasses may replace it (or only the wrap step, which must fail
  // when not one line fits the height: shrink-to-fit skips those sizes without wrapping).
  virtual void processText(bool legacyMode, bool full);
  void processText() { processText(false, true); }

  bool hasGeometry() const override { return true; }
  std::string materialName() const override { return "font:" + fontName; }

 protected:
  virtual bool wrap(const LabelText& settings, const std::string& text, std::string& out, bool keepCharCount,
                    bool wrapLineColors, bool useEllipsis);
  void ensureProcessed();

  std::string text_;
  std::string processed_;
  int fontSize_ = 20;
  int finalFontSize_ = 20;
  LabelOverflow overflow_ = LabelOverflow::ShrinkContent;
  int maxLines_ = 0;
  float spacingX_ = 0, spacingY_ = 0;
  bool needsProcess_ = true;
  float processedW_ = -1, processedH_ = -1;
};

}  // namespace engine
