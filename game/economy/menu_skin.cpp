/*
 * Runs the shop panel with its character and upgrade tabs, the badges that announce something new,
 * the unlock after a win and a few figure animations. The stored Skin count ties these together:
 * characters 0 to Skin - 1 are open, and Skin itself is the index of the next one to unlock.
 * Enabling the panel loads the catalog, previews the worn character and then brings unlocks up to
 * date with the wins. A tap on a row only previews; btnSelectClick stores the choice. Badges are
 * worked out again from stored values after changes.
 */
#include "game/economy/menu_skin.h"

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/services/remote_config.h"
#include "engine/time/clock.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/peers.h"
#include "game/core/player_prefs_controller.h"
#include "game/core/util.h"
#include "game/economy/character_catalog.h"
#include "game/economy/data_character.h"
#include "game/frontend/list_song_controller.h"
#include "game/player/control_player.h"
#include "game/player/skin.h"

namespace {

// Accepts null, so scene references that are not assigned are skipped without a check at each
// call.
void show(sb::GameObject* go, bool on) {
    if (go) go->setActive(on);
}
// Gives null for a missing parent or an index out of range, which lets callers chain it with show
// or look up a child of a child.
sb::GameObject* childOf(sb::GameObject* go, int i) {
    if (!go || i < 0 || i >= go->transform().childCount()) return nullptr;
    return &go->transform().child(i).gameObject();
}
void setText(const sb::Ref<sb::Text>& t, const std::string& s) {
    if (t) t->setText(s);
}

}  // namespace

namespace economy {

bool parseCharacterRemote(const std::string& text, CharacterRemote& out, std::string* why) {
    try {
        const auto j = nlohmann::json::parse(text);
        CharacterRemote r;
        r.Enable = j.value("Enable", 0);
        for (const auto& c : j.at("ListCharacter")) {
            CharacterRecord rec;
            rec.Id_Character = c.value("Id_Character", 0);
            rec.Name_Character = c.value("Name_Character", "");
            rec.Description = c.value("Description", "");
            // The target is the one required field of a record: a default of 0 would open the
            // character without a single win.
            rec.Tutorial_Song = c.at("Tutorial_Song").get<int>();
            r.ListCharacter.push_back(std::move(rec));
        }
        out = std::move(r);
        return true;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return false;
    }
}

// Records are matched to characters by position, and the shorter list ends the work. Targets must
// not fall along the list, because catchUpUnlocks stops at the first one not reached. With catalog
// targets 0, 5, 10 and configured targets 0, 8, 6, the second becomes 8, while the 6 is refused
// and the third stays 10. Starting the floor at 0 also refuses negative targets.
void applyCharacterRemote(const CharacterRemote& remote, DataCharacter& catalog) {
    int floor = 0;
    for (std::size_t i = 0; i < catalog.characters.size() && i < remote.ListCharacter.size(); ++i) {
        Character& c = catalog.characters[i];
        const CharacterRecord& r = remote.ListCharacter[i];
        c.Name_Character = r.Name_Character;
        c.Description = r.Description;
        if (r.Tutorial_Song < floor)
            sb::log::error("character configuration: target " + std::to_string(r.Tutorial_Song) + " of character " +
                           std::to_string(i) + " is below an earlier one; kept " + std::to_string(c.Target_Song));
        else
            c.Target_Song = r.Tutorial_Song;
        // A kept catalog target may be lower than the floor; max stops it from lowering the bar
        // for later characters.
        floor = std::max(floor, c.Target_Song);
    }
}

// Opens characters in order until one needs more wins, and returns the new count. With targets 0,
// 3, 5 and 3 wins, a count of 0 goes to 1, then 2, and stops at the target of 5.
int catchUpUnlocks(const DataCharacter& catalog, int wins) {
    const int n = static_cast<int>(catalog.characters.size());
    int skin = PlayerPrefsController::Skin();
    while (skin < n && wins >= catalog.characters[static_cast<std::size_t>(skin)].Target_Song) {
        // A failed unlock would leave the count unchanged and the loop would never end, so it
        // gives up here.
        if (!unlockCharacter(skin)) break;
        // A catch-up unlock is not announced by a badge: the row shows as open at once.
        PlayerPrefsController::deleteSkinShopNotify(skin);
        skin = PlayerPrefsController::Skin();
    }
    return skin;
}

}  // namespace economy

// ---------- CharacterConfig ----------

void CharacterConfig::reflect(sb::Fields& f) { f.field("defaultValues", defaultValues); }

void CharacterConfig::awakeInstance() {
    sb::remoteConfig().setDefault("Remote_Character_Skin", defaultValues);
    std::string why;
    if (!economy::parseCharacterRemote(defaultValues, characterRemote, &why)) {
        sb::log::error("character configuration: " + why + "; the catalog keeps its own names and targets");
        return;
    }
    // Edits the catalog in place, so the panel and UnlockSkin, which fetch it through
    // characterCatalog, work with the configured names and targets.
    economy::applyCharacterRemote(characterRemote, *economy::characterCatalog());
}

// ---------- NotificationShop ----------

void NotificationShop::reflect(sb::Fields& f) {
    f.field("imgNotifyShop", imgNotifyShop);
    f.field("imgNotifyCharacter", imgNotifyCharacter);
    f.field("imgNotifyItemUpgrade", imgNotifyItemUpgrade);
}

void NotificationShop::operations(sb::Operations& o) { o.add("notifyShop", [this] { notifyShop(); }); }

void NotificationShop::start() {
    if (ItemConfig* c = ItemConfig::Instance()) listItemRemote = c->getListItem();
    notifyShop();
}

// The upgrade badge needs one affordable item below its top level, the character badge one open
// character not yet looked at, and the shop badge either of them.
void NotificationShop::notifyShop() {
    bool upgrade = false;
    for (std::size_t i = 0; i < listItemRemote.size(); ++i) {
        const ItemRecord& it = listItemRemote[i];
        // Video items cost no coins, so counting them would keep the badge lit whatever the
        // balance.
        if (it.OnAds == 1) continue;
        if (PlayerPrefsController::Currency() >= it.Coin_Upgrate &&
            PlayerPrefsController::getItemUpgrade(static_cast<int>(i)) < economy::kMaxItemLevel) {
            upgrade = true;
            break;
        }
    }
    show(imgNotifyItemUpgrade.get(), upgrade);
    bool fresh = false;
    // Locked characters are left out by the bound, and the loop stops at the first fresh one.
    for (int id = 0; id < PlayerPrefsController::Skin() && !fresh; ++id) fresh = PlayerPrefsController::checkSkinShopNotify(id);
    show(imgNotifyCharacter.get(), fresh);
    show(imgNotifyShop.get(), upgrade || fresh);
}

// ---------- MenuSkin ----------

void MenuSkin::reflect(sb::Fields& f) {
    f.field("txtCoin", txtCoin);
    f.field("txtCoinListrong", txtCoinListrong);
    f.field("txtName", txtName);
    f.field("txtDescription", txtDescription);
    f.field("btnChracter", btnChracter);
    f.field("btnUpgrade", btnUpgrade);
    f.field("btnSelect", btnSelect);
    f.field("Content", Content);
    f.field("selected", selected);
    f.field("unselected", unselected);
    f.field("scrollListsong", scrollListsong);
    f.field("effectRing", effectRing);
    f.field("stand", stand);
    f.field("hideWhileOpen", hideWhileOpen);
    f.field("meshShow", meshShow);
    f.field("notificationShop", notificationShop);
    f.field("tabCharacter", tabCharacter);
    f.field("tabUpgrate", tabUpgrate);
    f.field("itemUiUpgarte", itemUiUpgarte);
}

void MenuSkin::operations(sb::Operations& o) {
    o.addInt("btnSkinClick", [this](int i) { btnSkinClick(i); });
    o.add("btnSelectClick", [this] { btnSelectClick(); });
    o.add("btnTabCharacter", [this] { btnTabCharacter(); });
    o.add("btnTabBooters", [this] { btnTabBooters(); });
    o.add("btnCloseMenuSkin", [this] { btnCloseMenuSkin(); });
    // Named variants btnSkinClick0 to btnSkinClick15 carry their row in the name. The index is
    // captured by value because the loop variable is gone when the operation runs.
    for (int i = 0; i < 16; ++i) o.add("btnSkinClick" + std::to_string(i), [this, i] { btnSkinClick(i); });
}

// The shop belongs to the menu scene it is in (it points at that scene's song list): a new menu
// scene makes a new one rather than keeping the first alive.
void MenuSkin::awakeInstance() {
    // Without an ItemConfig the list stays empty, and setInforItem then hides every upgrade row.
    if (ItemConfig* c = ItemConfig::Instance()) listItemRemote = c->getListItem();
}

void MenuSkin::start() {
    setInforItem();
    updateCoin();
}

sb::GameObject* MenuSkin::row(int i) const {
    if (!Content || i < 0 || i >= Content->childCount()) return nullptr;
    return &Content->child(i).gameObject();
}

void MenuSkin::onEnable() {
    // Upgrade rows find the panel through Instance after a purchase, so an enabled panel registers
    // itself if no other holds the place.
    if (!instance) instance = this;
    show(scrollListsong.get(), false);
    for (auto& g : hideWhileOpen) show(g.get(), false);
    show(stand.get(), true);
    characters = economy::characterCatalog();
    Util::countSkin = static_cast<int>(characters->characters.size());
    idSkin = PlayerPrefsController::SkinSelect();
    // A stored choice outside the open characters falls back to the first: with 3 open, a stored 5
    // becomes 0.
    if (idSkin < 0 || idSkin >= PlayerPrefsController::Skin()) idSkin = 0;
    setClickItem();
    seclectTab(0);
    updateCoin();
    openSkin();
}

// Undoes what onEnable did to the stand and the hidden objects. The song list is not brought back
// here; btnCloseMenuSkin does that.
void MenuSkin::onDisable() {
    show(stand.get(), false);
    for (auto& g : hideWhileOpen) show(g.get(), true);
}

void MenuSkin::openSkin() {
    if (!characters) characters = economy::characterCatalog();
    // Must come before the count is read below, otherwise characters just earned would still be
    // drawn as locked.
    economy::catchUpUnlocks(*characters, PlayerPrefsController::numberMusicComplete());
    const int skin = PlayerPrefsController::Skin();
    for (int i = 0; i < static_cast<int>(characters->characters.size()); ++i) {
        sb::GameObject* r = row(i);
        if (!r) continue;
        r->setActive(true);
        // Child 2 marks an open row, child 3 is its badge and child 4 the lock carrying the win
        // target. With a count of 2, rows 0 and 1 show child 2 and later rows show child 4.
        show(childOf(r, 2), i < skin);
        show(childOf(r, 3), i < skin && PlayerPrefsController::checkSkinShopNotify(i));
        show(childOf(r, 4), i >= skin);
        if (auto* t = childOf(r, 4) ? childOf(r, 4)->getComponentInChildren<sb::Text>() : nullptr)
            t->setText(std::to_string(characters->characters[static_cast<std::size_t>(i)].Target_Song) + " WINS");
    }
    // Rows without a character stay hidden.
    for (int i = static_cast<int>(characters->characters.size()); Content && i < Content->childCount(); ++i)
        show(row(i), false);
}

// For the character already worn, the button takes the unselected colour and the label "Default",
// and the ring is hidden, since there is nothing left to choose.
void MenuSkin::showSelectState(bool worn) {
    if (sb::GameObject* b = btnSelect.get()) {
        if (auto* img = b->getComponent<sb::Image>()) img->color = worn ? unselected : selected;
        if (auto* t = childOf(b, 0) ? childOf(b, 0)->getComponent<sb::Text>() : nullptr)
            t->setText(worn ? "Default" : "Select");
    }
    show(effectRing.get(), !worn);
}

// Draws the preview of idSkin, which may differ from the stored choice; nothing is saved here. An
// index outside the catalog leaves the display as it was.
void MenuSkin::setClickItem() {
    if (!characters) characters = economy::characterCatalog();
    if (idSkin < 0 || idSkin >= static_cast<int>(characters->characters.size())) return;
    if (meshShow) meshShow->wear(idSkin);
    const Character& c = characters->characters[static_cast<std::size_t>(idSkin)];
    setText(txtName, c.Name_Character);
    setText(txtDescription, c.Description);
    showSelectState(idSkin == PlayerPrefsController::SkinSelect());
    for (int i = 0; Content && i < Content->childCount(); ++i)
        if (auto* img = row(i)->getComponent<sb::Image>())
            img->color = i == idSkin ? sb::Color{0.25f, 0.88f, 1, 1} : sb::Color{0.24f, 0.2f, 0.5f, 1};
}

void MenuSkin::btnSkinClick(int idSkin1) {
    if (idSkin1 < 0 || idSkin1 >= PlayerPrefsController::Skin()) return;  // locked
    idSkin = idSkin1;
    setClickItem();
    // The mark is deleted before notifyShop runs, because that call reads the marks again to
    // decide whether the shop badges stay lit.
    PlayerPrefsController::deleteSkinShopNotify(idSkin1);
    if (notificationShop) notificationShop->notifyShop();
    show(childOf(row(idSkin1), 3), false);
}

void MenuSkin::btnSelectClick() {
    // Only an unlocked character (0 .. Skin - 1) can be worn.
    if (idSkin < 0 || idSkin >= PlayerPrefsController::Skin()) return;
    // With an argument SkinSelect stores the choice; without one it reads it.
    PlayerPrefsController::SkinSelect(idSkin);
    sb::log::info("select character " + std::to_string(idSkin));
    showSelectState(true);
}

void MenuSkin::seclectTab(int id) {
    if (id != 0 && id != 1) return;
    show(tabCharacter.get(), id == 0);
    show(tabUpgrate.get(), id == 1);
    // The stand also depends on the panel being active in the hierarchy, so switching tabs on a
    // closed panel cannot bring the figure up.
    show(stand.get(), id == 0 && gameObject().activeInHierarchy());
    show(childOf(btnChracter.get(), 2), id == 0);
    show(childOf(btnUpgrade.get(), 2), id == 1);
}

void MenuSkin::btnTabCharacter() {
    seclectTab(0);
    setClickItem();
}

void MenuSkin::btnTabBooters() {
    seclectTab(1);
    // Balance and rows are redrawn on entering the tab, since affordability depends on the coins
    // held at that moment.
    updateCoin();
    setInforItem();
}

void MenuSkin::btnCloseMenuSkin() {
    gameObject().setActive(false);
    show(scrollListsong.get(), true);
    if (ListSongController* l = ListSongController::Instance()) l->loadCharacterSelect();
}

void MenuSkin::updateCoin() {
    const std::string c = std::to_string(PlayerPrefsController::Currency());
    setText(txtCoin, c);
    setText(txtCoinListrong, c);
}

// Rows and item records are paired by position. Each row decides its own colours from the current
// balance and level, so this must run again whenever either changes.
void MenuSkin::setInforItem() {
    for (std::size_t i = 0; i < itemUiUpgarte.size(); ++i) {
        ItemUpgrade* u = itemUiUpgarte[i].get();
        if (!u) continue;
        // A row past the end of the configured list has nothing to sell.
        if (i >= listItemRemote.size()) {
            u->gameObject().setActive(false);
            continue;
        }
        const ItemRecord& r = listItemRemote[i];
        u->gameObject().setActive(true);
        u->setInforItem(r.Name_Item, r.Description, r.Coin_Upgrate, r.OnAds == 1);
    }
    // Runs after the rows so that the badges follow the same change in coins or levels.
    if (notificationShop) notificationShop->notifyShop();
}

// ---------- spinning ----------

void RotationCharacter::reflect(sb::Fields& f) { f.field("characterGroup", characterGroup); }

// Turns the group by the pointer's sideways movement since the last step, easing each step over
// 0.2 seconds.
void RotationCharacter::update() {
    if (!checkRotation || !characterGroup) return;
    const sb::Input& in = sb::input();
    // A new press restarts the measurement; otherwise the figure would jump by the distance
    // between the end of the last drag and this press.
    if (in.pointerDown()) x = in.position().x;
    if (!in.pointerHeld()) return;
    temp = in.position().x;
    // A pointer held still starts no new tween, so the running one can finish.
    if (temp == x) return;
    sb::Vec3 e = characterGroup->localEulerAngles();
    e.y += degreesFor(x, temp);
    rotateVector = e;
    sb::tween::localRotateQuaternion(*characterGroup, sb::eulerToQuat(e), 0.2f);
    // The next step is measured from here, so each stretch of movement is counted once.
    x = temp;
}

void RotationCharacterUnlock::reflect(sb::Fields& f) { f.field("speed", speed); }

void RotationCharacterUnlock::update() {
    rotation = transform().eulerAngles();
    // Scaling by the frame time keeps the spin independent of the frame rate: a speed of 90 over a
    // 0.02 second frame adds 1.8 degrees.
    transform().setLocalEulerAngles({rotation.x, rotation.y, rotation.z + speed * sb::world().clock().deltaTime()});
}

void ChangePlayerUI::start() { sb::startRoutine(*this, loop()); }

sb::Routine ChangePlayerUI::loop() {
    for (;;) {
        co_await sb::WaitForSeconds{3.f};
        sb::Animator* anim = gameObject().getComponentInChildren<sb::Animator>();
        if (anim) {
            // The second test draws a fresh number and is reached only when the first missed;
            // anything else plays "idle".
            if (sb::random().range(0, 3) == 1)
                anim->setBool("lon", true);
            else if (sb::random().range(0, 3) == 2)
                anim->setBool("finish", true);
            else
                anim->setBool("idle", true);
        }
        // The flag stays up briefly so that the animator can react to it before it is lowered.
        co_await sb::WaitForSeconds{0.3f};
        if (anim) {
            anim->setBool("idle", false);
            anim->setBool("lon", false);
        }
    }
}

// ---------- unlock after a win ----------

void UnlockSkin::reflect(sb::Fields& f) {
    f.field("skinnedMeshRendererPlayer", skinnedMeshRendererPlayer);
    f.field("panel", panel);
    f.field("txtName", txtName);
}

void UnlockSkin::operations(sb::Operations& o) {
    o.add("checkUnlock", [this] { checkUnlock(); });
    o.add("ok", [this] { ok(); });
}

// Considers only the next locked character, so at most one is opened per call. Returning early
// leaves the panel's name and figure untouched.
void UnlockSkin::checkUnlock() {
    if (!dataCharacter) dataCharacter = economy::characterCatalog();
    const int a = PlayerPrefsController::Skin();
    if (a >= static_cast<int>(dataCharacter->characters.size())) return;
    const Character& c = dataCharacter->characters[static_cast<std::size_t>(a)];
    // Needs an exact match: a target of 5 is announced at the fifth win. A character whose target
    // was already passed is opened by catchUpUnlocks when the shop is shown.
    if (c.Target_Song != PlayerPrefsController::numberMusicComplete()) return;
    // Nothing is announced unless the unlock was stored.
    if (!economy::unlockCharacter(a)) return;
    sb::log::info("unlock character " + std::to_string(a) + " " + c.Name_Character);
    setText(txtName, c.Name_Character);
    WearCharacter* w = skinnedMeshRendererPlayer.get();
    // With no figure assigned, the one on the player shows the new character.
    if (!w)
        if (ControlPlayer* p = ControlPlayer::Instance()) w = p->gameObject().getComponentInChildren<WearCharacter>(true);
    if (w) {
        // Shown now; worn from the next run once the player takes it.
        w->followSkinSelect = false;
        w->index = a;
        w->wear(a);
    }
}

void UnlockSkin::ok() {
    // The newest open character is the last index, so a count of 4 selects 3. This relies on
    // checkUnlock having raised the count before the player confirms.
    PlayerPrefsController::SkinSelect(PlayerPrefsController::Skin() - 1);
    (panel ? panel.get() : &gameObject())->setActive(false);
    peers::showCanvasReplay(1, true);
}
