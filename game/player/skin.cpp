/*
 * Dresses the runner as a character from the catalog, either by swapping mesh and material on one
 * renderer or by reshaping and painting a jointed figure. WearCharacter does the latter: it wears
 * an index at start, then checks in each late update whether the wanted index still matches the
 * worn one. The wanted index is its own field or the player's stored selection. Dressing works
 * from remembered original transforms, so it can be repeated without adding up.
 */
#include "game/player/skin.h"

#include <string>

#include "engine/assets/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/base/log.h"
#include "game/core/player_prefs_controller.h"
#include "game/economy/character_catalog.h"
#include "game/economy/data_character.h"
#include "game/player/figure_animator.h"

void reflectDataCharacter(sb::Fields& f, std::string_view name, sb::AssetRef<DataCharacter>& catalog) {
    f.field(name, catalog);
}

void dressSkin(sb::MeshRenderer* renderer, const sb::AssetRef<DataCharacter>& catalog, int index) {
    if (!renderer || !catalog) return;
    const auto& characters = catalog->characters;
    if (index < 0 || index >= static_cast<int>(characters.size())) {
        sb::log::error("change skin: no character " + std::to_string(index) + " in the catalog");
        return;
    }
    const auto& c = characters[static_cast<std::size_t>(index)];
    // Mesh and material are replaced independently; an entry that lacks one keeps what the
    // renderer already has.
    if (c.mesh_skin) renderer->mesh = c.mesh_skin;
    if (c.material) renderer->setSharedMaterial(c.material.ptr);
}

int characterCount(const sb::AssetRef<DataCharacter>& catalog) {
    return catalog ? static_cast<int>(catalog->characters.size()) : 0;
}

void WearCharacter::reflect(sb::Fields& f) {
    f.field("dataCharacter", dataCharacter);
    f.field("followSkinSelect", followSkinSelect);
    f.field("index", index);
}

void WearCharacter::operations(sb::Operations& o) {
    o.addInt("wear", [this](int i) { wear(i); });
}

const DataCharacter* WearCharacter::catalog() {
    // A catalog set in the scene wins; the shared one is fetched on first need and then kept.
    if (!dataCharacter) dataCharacter.ptr = economy::characterCatalog();
    return dataCharacter.get();
}

void WearCharacter::start() { wear(followSkinSelect ? selectedSkin() : index); }

void WearCharacter::lateUpdate() {
    const int want = followSkinSelect ? selectedSkin() : index;
    if (want != worn_) wear(want);
}

int WearCharacter::selectedSkin() {
    // The selection lives in the preference store (SQLite): read it only when it may have changed.
    const std::uint64_t version = PlayerPrefsController::SkinSelectVersion();
    // The flag forces the first read, when the remembered version means nothing yet.
    if (!selectedValid_ || version != selectedVersion_) {
        selected_ = PlayerPrefsController::SkinSelect();
        selectedVersion_ = version;
        selectedValid_ = true;
    }
    return selected_;
}

void WearCharacter::wear(int i) {
    const DataCharacter* cat = catalog();
    if (!cat || i < 0 || i >= static_cast<int>(cat->characters.size())) {
        // After a failure worn_ is -2, so lateUpdate tries again each frame, but the error is
        // logged only on the first failure in a row.
        if (worn_ != -2) sb::log::error("wear character: no character " + std::to_string(i) + " in the catalog");
        worn_ = -2;
        return;
    }
    worn_ = i;
    // Keeps lateUpdate from undoing a direct call: after wear(3) the wanted index is 3 as well.
    // When following the selection, the stored choice still wins on the next update.
    index = i;
    dress(cat->characters[static_cast<std::size_t>(i)]);
}

namespace {

sb::Transform* part(sb::Transform& root, std::string_view path) { return root.find(path); }

void paint(sb::Transform* t, const sb::Color& c) {
    // Parts a figure does not have are skipped, so simpler figures can be dressed too.
    if (!t) return;
    for (auto* r : t->gameObject().getComponentsInChildren<sb::MeshRenderer>(true)) r->color = c;
}

}  // namespace

void WearCharacter::dress(const Character& c) {
    auto* figure = gameObject().getComponentInChildren<FigureAnimator>(true);
    if (!figure) {
        sb::log::error("wear character: no runner figure below " + gameObject().name);
        return;
    }
    // The catalog paints the figure from now on, not the animator's own colour schemes.
    figure->skinColors.clear();
    sb::Transform& root = figure->transform();
    const CharacterLook& k = c.look;

    // Scales and positions are set from the prefab's own values, kept the first time, so a figure
    // can be dressed again and again.
    auto shape = [&](std::string_view path, sb::Vec3 pos, sb::Vec3 scl) {
        sb::Transform* t = part(root, path);
        if (!t) return;
        // try_emplace stores the values only on the first visit. With a width of 1.2, dressing
        // twice gives 1.2 times the original both times, not 1.44.
        auto [it, fresh] = base_.try_emplace(t, Base{t->localPosition(), t->localScale()});
        (void)fresh;
        t->setLocalPosition(it->second.position * pos);
        t->setLocalScale(it->second.scale * scl);
    };
    const float w = k.width, h = k.head, l = k.limbs;
    {
        auto [it, fresh] = base_.try_emplace(&root, Base{root.localPosition(), root.localScale()});
        (void)fresh;
        // Only the scale is changed; the root's position is not touched.
        root.setLocalScale(it->second.scale * k.height);
    }
    // Depth follows width at half strength: a width of 1.4 gives a depth of 1.2.
    shape("Torso/TorsoMesh", {1, 1, 1}, {w, 1, 0.5f + 0.5f * w});
    shape("Torso/Head", {1, 1, 1}, {1, 1, 1});
    // The offset grows with the size, so a bigger head mesh also sits higher above its joint. Nose
    // and hair are moved by the same factor to stay on its surface.
    shape("Torso/Head/HeadMesh", {1, h, 1}, {h, h, h});
    shape("Torso/Head/Nose", {1, h, h}, {1, 1, 1});
    shape("Torso/Head/Hair", {1, h, h}, {h, h, h});
    for (const char* arm : {"Torso/ArmL", "Torso/ArmR"}) shape(arm, {w, 1, 1}, {1, 1, 1});
    // Limbs change in thickness only; their length stays, so elbows, knees, hands and shoes still
    // meet them.
    shape("Torso/ArmL/ArmLMesh", {1, 1, 1}, {l, 1, l});
    shape("Torso/ArmR/ArmRMesh", {1, 1, 1}, {l, 1, l});
    shape("Torso/ArmL/ElbowL/ForearmL", {1, 1, 1}, {l, 1, l});
    shape("Torso/ArmR/ElbowR/ForearmR", {1, 1, 1}, {l, 1, l});
    // The hips spread less than the shoulders: a width of 1.5 moves the arms out by 1.5 but the
    // legs by 1.2.
    shape("LegL", {0.6f + 0.4f * w, 1, 1}, {1, 1, 1});
    shape("LegR", {0.6f + 0.4f * w, 1, 1}, {1, 1, 1});
    shape("LegL/LegLMesh", {1, 1, 1}, {l, 1, l});
    shape("LegR/LegRMesh", {1, 1, 1}, {l, 1, l});
    shape("LegL/KneeL/ShinL", {1, 1, 1}, {l, 1, l});
    shape("LegR/KneeR/ShinR", {1, 1, 1}, {l, 1, l});

    paint(part(root, "Torso/TorsoMesh"), k.shirt);
    paint(part(root, "Torso/ArmL/ArmLMesh"), k.shirt);
    paint(part(root, "Torso/ArmR/ArmRMesh"), k.shirt);
    paint(part(root, "Torso/ArmL/ElbowL/ForearmL"), k.shirt);
    paint(part(root, "Torso/ArmR/ElbowR/ForearmR"), k.shirt);
    paint(part(root, "Torso/ArmL/ElbowL/HandL"), k.skin);
    paint(part(root, "Torso/ArmR/ElbowR/HandR"), k.skin);
    paint(part(root, "Torso/Head/HeadMesh"), k.skin);
    paint(part(root, "Torso/Head/Nose"), k.skin);
    paint(part(root, "LegL/LegLMesh"), k.trousers);
    paint(part(root, "LegR/LegRMesh"), k.trousers);
    paint(part(root, "LegL/KneeL/ShinL"), k.trousers);
    paint(part(root, "LegR/KneeR/ShinR"), k.trousers);
    paint(part(root, "LegL/KneeL/ShoeL"), k.shoes);
    paint(part(root, "LegR/KneeR/ShoeR"), k.shoes);
    if (sb::Transform* hair = part(root, "Torso/Head/Hair")) {
        paint(hair, k.hair);
        hair->gameObject().setActive(k.hairStyle != "none");
    }

    // The prefab is replaced only when its path changes. The path is stored after a successful
    // load, so a failed one is tried again at the next dressing.
    if (headwearPath_ != k.headwear) {
        if (headwear_) sb::world().destroy(*headwear_);
        headwear_ = nullptr;
        headwearPath_.clear();
        sb::Transform* head = part(root, "Torso/Head");
        if (!k.headwear.empty() && head) {
            try {
                headwear_ = &sb::world().instantiate(sb::Assets::prefab(k.headwear), head);
                headwearPath_ = k.headwear;
            } catch (const std::exception& e) {
                sb::log::error("wear character: headwear " + k.headwear + ": " + e.what());
            }
        }
    }
    // Headwear hangs from the head joint, which is not scaled, so it needs the head factor itself.
    // It is set even when the headwear was kept, as the new character's head may differ.
    if (headwear_) headwear_->transform().setLocalScale(sb::Vec3(h));
}
