#include "engine/core/scene.h"

#include "engine/core/game_object.h"

namespace sb {

// Roots are destroyed by the world (hooks first); whatever is left is freed here.
Scene::~Scene() = default;

}  // namespace sb
