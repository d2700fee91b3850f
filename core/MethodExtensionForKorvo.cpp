/*
 * Gives one layer to each object that Descendants(false) yields.
 */
#include "core/MethodExtensionForKorvo.h"

namespace korvo {

void MethodExtensionForKorvo::setLayer(engine::SceneObject& object, int32_t layer) {
  for (engine::SceneObject* o : object.Descendants(false)) o->SetLayer(layer);
}

}  // namespace korvo
