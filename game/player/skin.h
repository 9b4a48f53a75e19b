#pragma once
// Dressing the runner in a character of the character catalog.
#include <string_view>

#include "engine/core/fields.h"

namespace sb {
class MeshRenderer;
class Fields;
}  // namespace sb
struct DataCharacter;

// Lists the catalog field under `name` (nothing while the catalog type is not part of the build).
void reflectDataCharacter(sb::Fields& f, std::string_view name, sb::AssetRef<DataCharacter>& catalog);
// Puts the mesh and material of character `index` on `renderer`; an index outside the catalog logs an
// error and leaves the renderer as it is.
void dressSkin(sb::MeshRenderer* renderer, const sb::AssetRef<DataCharacter>& catalog, int index);
// Number of characters in the catalog (0 without one).
int characterCount(const sb::AssetRef<DataCharacter>& catalog);
