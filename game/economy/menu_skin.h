#pragma once
// The shop: the character tab (rows in unlock order, the shown character turning on a stand, select),
// the upgrade tab (ItemUpgrade rows), the badges, and the unlock after a win.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/routine/routine.h"
#include "engine/ui/pointer_handler.h"
#include "game/core/component_singleton.h"
#include "game/economy/item_upgrade.h"

namespace sb {
class Text;
class Image;
class Transform;
}  // namespace sb
struct DataCharacter;
class WearCharacter;

struct CharacterRecord {
    int Id_Character = 0;
    std::string Name_Character;
    std::string Description;
    int Tutorial_Song = 0;
};
struct CharacterRemote {
    int Enable = 0;
    std::vector<CharacterRecord> ListCharacter;
};

namespace economy {
// Reads a character configuration text; false (and `out` untouched) on anything malformed.
bool parseCharacterRemote(const std::string& text, CharacterRemote& out, std::string* why = nullptr);
// Copies names, descriptions and targets into `catalog` by position. Targets that would fall below
// an earlier character's are refused (logged, kept), so unlocking in order stays meaningful.
void applyCharacterRemote(const CharacterRemote& remote, DataCharacter& catalog);
// Unlocks every character, in order, whose target `wins` has reached; stops at the first one not
// reached. Returns the new unlocked count.
int catchUpUnlocks(const DataCharacter& catalog, int wins);
}  // namespace economy

class CharacterConfig : public ComponentService<CharacterConfig> {
public:
    static constexpr const char* kTypeName = "CharacterConfig";
    std::string defaultValues;
    CharacterRemote characterRemote;
    void reflect(sb::Fields& f) override;
    const std::vector<CharacterRecord>& GetListCharacter() const { return characterRemote.ListCharacter; }

protected:
    void awakeInstance() override;
};

class NotificationShop : public sb::ComponentOf<NotificationShop> {
public:
    static constexpr const char* kTypeName = "NotificationShop";
    sb::Ref<sb::GameObject> imgNotifyShop, imgNotifyCharacter, imgNotifyItemUpgrade;
    std::vector<ItemRecord> listItemRemote;
    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& o) override;
    void start() override;
    void notifyShop();
};

class MenuSkin : public ComponentSingleton<MenuSkin> {
public:
    static constexpr const char* kTypeName = "MenuSkin";

    int idSkin = 0;
    std::shared_ptr<DataCharacter> characters;
    std::vector<ItemRecord> listItemRemote;
    sb::Ref<sb::Text> txtCoin, txtCoinListrong, txtName, txtDescription;
    sb::Ref<sb::GameObject> btnChracter, btnUpgrade, btnSelect;
    sb::Ref<sb::Transform> Content;
    sb::Color selected{0.12f, 0.6f, 0.34f, 1}, unselected{0.4f, 0.4f, 0.45f, 1};
    sb::Ref<sb::GameObject> scrollListsong, effectRing, stand;
    std::vector<sb::Ref<sb::GameObject>> hideWhileOpen;  // the menu's own backdrop, so the stand shows
    sb::Ref<WearCharacter> meshShow;
    sb::Ref<NotificationShop> notificationShop;
    sb::Ref<sb::GameObject> tabCharacter, tabUpgrate;
    std::vector<sb::Ref<ItemUpgrade>> itemUiUpgarte;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& o) override;
    void start() override;
    void onEnable() override;
    void onDisable() override;

    void btnSkinClick(int idSkin1);
    void btnSelectClick();
    void btnTabCharacter();
    void btnTabBooters();
    void btnCloseMenuSkin();
    void updateCoin();
    void setInforItem();
    void openSkin();
    void setClickItem();
    void seclectTab(int id);

protected:
    void awakeInstance() override;

private:
    void showSelectState(bool worn);
    sb::GameObject* row(int i) const;
};

class RotationCharacter : public sb::ComponentOf<RotationCharacter>, public sb::PointerHandler {
public:
    static constexpr const char* kTypeName = "RotationCharacter";
    bool checkRotation = false;
    sb::Vec3 rotateVector{0, 0, 0};
    sb::Ref<sb::Transform> characterGroup;
    float x = 0, temp = 0;
    void reflect(sb::Fields& f) override;
    void update() override;
    unsigned pointerEvents() const override { return kPress; }
    void onPointerDown(const sb::PointerEventData&) override { checkRotation = true; }
    void onPointerUp(const sb::PointerEventData&) override { checkRotation = false; }
    // The turn about y, in degrees, for a drag from `from` to `to` (pixels).
    static float degreesFor(float from, float to) { return (from - to) * 57.29578f * 0.02f; }
};

class RotationCharacterUnlock : public sb::ComponentOf<RotationCharacterUnlock> {
public:
    static constexpr const char* kTypeName = "RotationCharacterUnlock";
    float speed = -40.f;
    sb::Vec3 rotation{0, 0, 0};
    void reflect(sb::Fields& f) override;
    void update() override;
};

// The shown character idles and, every 3 s, strikes one of a few poses.
class ChangePlayerUI : public sb::ComponentOf<ChangePlayerUI> {
public:
    static constexpr const char* kTypeName = "ChangePlayerUI";
    void start() override;

private:
    sb::Routine loop();
};

class UnlockSkin : public sb::ComponentOf<UnlockSkin> {
public:
    static constexpr const char* kTypeName = "UnlockSkin";
    std::shared_ptr<DataCharacter> dataCharacter;
    sb::Ref<WearCharacter> skinnedMeshRendererPlayer;  // the runner's figure; found when not set
    sb::Ref<sb::GameObject> panel;                     // the unlock screen (this object when not set)
    sb::Ref<sb::Text> txtName;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& o) override;
    void checkUnlock();
    void ok();
};
