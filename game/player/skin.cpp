#include "game/player/skin.h"

#include <string>

#include "engine/render/mesh_renderer.h"
#include "engine/services/log.h"

#if __has_include("game/economy/data_character.h")
#include "game/economy/data_character.h"
#define SB_HAVE_DATA_CHARACTER 1
#endif

void reflectDataCharacter(sb::Fields& f, std::string_view name, sb::AssetRef<DataCharacter>& catalog) {
#ifdef SB_HAVE_DATA_CHARACTER
    f.field(name, catalog);
#else
    (void)f, (void)name, (void)catalog;
#endif
}

void dressSkin(sb::MeshRenderer* renderer, const sb::AssetRef<DataCharacter>& catalog, int index) {
#ifdef SB_HAVE_DATA_CHARACTER
    if (!renderer || !catalog) return;
    const auto& characters = catalog->characters;
    if (index < 0 || index >= static_cast<int>(characters.size())) {
        sb::log::error("change skin: no character " + std::to_string(index) + " in the catalog");
        return;
    }
    const auto& c = characters[static_cast<std::size_t>(index)];
    if (c.mesh_skin) renderer->mesh = c.mesh_skin;
    if (c.material) renderer->sharedMaterialRef = c.material;
#else
    (void)renderer, (void)catalog, (void)index;
#endif
}

int characterCount(const sb::AssetRef<DataCharacter>& catalog) {
#ifdef SB_HAVE_DATA_CHARACTER
    return catalog ? static_cast<int>(catalog->characters.size()) : 0;
#else
    (void)catalog;
    return 0;
#endif
}
