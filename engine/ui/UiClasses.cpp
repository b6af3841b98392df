/*
 * Calls staticClass() on the UI toolkit's classes in one place at start-up, and separately resets
 * the toolkit's localisation state. The two functions don't depend on each other.
 */
#include "engine/ui/UiClasses.h"

#include "engine/ui/Button.h"
#include "engine/ui/DragDropItem.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Localisation.h"
#include "engine/ui/Panel.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Spring.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Tween.h"
#include "engine/ui/Tweens.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/Widget.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/WidgetCollider.h"

namespace engine {

// The returned class objects are ignored; the calls matter for their effect. A new UI class needs
// its include and a line here to be known by name up front.
void registerUiClasses() {
  Widget::staticClass();
  Sprite::staticClass();
  TextureWidget::staticClass();
  SpriteAtlas::staticClass();
  Label::staticClass();
  Panel::staticClass();
  UiRoot::staticClass();
  WidgetCollider::staticClass();
  EventCamera::staticClass();
  EventListener::staticClass();
  Button::staticClass();
  ProgressBar::staticClass();
  Slider::staticClass();
  Toggle::staticClass();
  TextInput::staticClass();
  ScrollView::staticClass();
  DragScrollView::staticClass();
  Grid::staticClass();
  Table::staticClass();
  DragDropRoot::staticClass();
  DragDropContainer::staticClass();
  DragDropItem::staticClass();
  // Abstract, since onUpdate() is pure virtual, but registered along with the tweens derived from
  // it.
  Tween::staticClass();
  PositionTween::staticClass();
  ScaleTween::staticClass();
  AlphaTween::staticClass();
  RotationTween::staticClass();
  ColorTween::staticClass();
  PositionSpring::staticClass();
  PanelSpring::staticClass();
}

void resetUiState() {
  // The toggle list isn't touched here; toggles remove themselves when destroyed.
  Localisation::reset();
}

}  // namespace engine
