#pragma once
// Dressing the runner figure in a character of the character catalog.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace sb {
class MeshRenderer;
class Fields;
class GameObject;
}  // namespace sb
struct DataCharacter;
struct Character;

// Lists the catalog field under `name`.
void reflectDataCharacter(sb::Fields& f, std::string_view name, sb::AssetRef<DataCharacter>& catalog);
// Puts the mesh and material of character `index` on `renderer` when the character has them; an
// index outside the catalog logs an error and leaves the renderer as it is.
void dressSkin(sb::MeshRenderer* renderer, const sb::AssetRef<DataCharacter>& catalog, int index);
// Number of characters in the catalog (0 without one).
int characterCount(const sb::AssetRef<DataCharacter>& catalog);

// Wears a character on the runner figure below this object (the FigureAnimator's parts, found by
// their names): colours, build and headwear. Follows the selected character, or shows `index`.
class WearCharacter : public sb::ComponentOf<WearCharacter> {
public:
    static constexpr const char* kTypeName = "WearCharacter";

    sb::AssetRef<DataCharacter> dataCharacter;  // the built-in catalog when not set
    bool followSkinSelect = true;
    int index = 0;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& o) override;
    void start() override;
    void lateUpdate() override;

    // Dresses the figure as character `i` now (out of range: logs, keeps the current look).
    void wear(int i);
    int worn() const { return worn_; }
    const std::string& headwear() const { return headwearPath_; }

private:
    struct Base {
        sb::Vec3 position, scale;
    };
    const DataCharacter* catalog();
    void dress(const Character& c);

    std::unordered_map<const void*, Base> base_;
    sb::GameObject* headwear_ = nullptr;
    std::string headwearPath_;
    int worn_ = -1;
    int selectedSkin();
    int selected_ = 0;                   // PlayerPrefsController::SkinSelect() when last read
    std::uint64_t selectedVersion_ = 0;  // PlayerPrefsController::SkinSelectVersion() then
    bool selectedValid_ = false;
};
