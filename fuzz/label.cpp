// Label layout. The first line holds up to seven numbers (strtod): font size, width, height,
// line limit, spacing x, spacing y, overflow mode; the rest is the text.
#include <cstdlib>
#include <limits>

#include "FuzzSupport.h"
#include "engine/core/ClassDesc.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  const std::string input = fuzz_support::text(data, size);
  size_t nl = input.find('\n');
  std::string head = input.substr(0, nl), text = nl == std::string::npos ? "" : input.substr(nl + 1);
  double v[7] = {20, 100, 40, 0, 0, 0, 0};
  const char* p = head.c_str();
  for (double& x : v) {
    char* end = nullptr;
    double d = std::strtod(p, &end);
    if (end == p) break;
    x = d;
    p = end;
  }
  auto* label = engine::SceneObject::create("L")->addComponent<engine::Label>();
  // As templates and Lua set them: through the class description, whole numbers saturating.
  const engine::ClassDesc& cls = engine::Label::staticClass();
  cls.findField("fontSize")->set(label, engine::Value(v[0]));
  cls.findField("maxLineCount")->set(label, engine::Value(v[3]));
  label->setSize(float(v[1]), float(v[2]));
  label->setSpacing(float(v[4]), float(v[5]));
  label->setOverflow(engine::LabelOverflow(engine::numberTo<int>(v[6]) & 3));
  label->setText(text);
  label->processText();
  label->printedSize();
  std::vector<engine::Vec2> verts;
  std::vector<int> indices;
  label->printCharacterPositions(label->processedText(), verts, indices);
  engine::destroyImmediate(label->sceneObject());
  return 0;
}
