// The shop's rules: upgrades take their price and their level together (or neither), video upgrades,
// the upgrade rows and badges, unlocking characters by wins (in order, never past an unmet target),
// selecting only unlocked characters, the unlock after a win, and spinning the shown character.
#include <gtest/gtest.h>

#include <set>

#include "engine/assets/assets.h"
#include "engine/host/engine_setup.h"
#include "engine/render/mesh_renderer.h"

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/services/preferences.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/player_prefs_controller.h"
#include "game/economy/character_catalog.h"
#include "game/economy/data_character.h"
#include "game/economy/item_upgrade.h"
#include "game/economy/menu_skin.h"
#include "game/player/figure_animator.h"
#include "game/player/skin.h"
#include "game/register_components.h"
#include "support/preference_stores.h"

using PP = PlayerPrefsController;

namespace {

using sb::test::FailingKeyStore;

// Builds a small catalog whose ids equal their positions, with names A, B, C and so on. Tests can
// then state unlock rules in a few numbers without depending on the real catalog.
DataCharacter catalogWithTargets(std::vector<int> targets) {
    DataCharacter d;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Character c;
        c.Id_Character = static_cast<int>(i);
        c.Name_Character = std::string(1, static_cast<char>('A' + i));
        c.Target_Song = targets[i];
        d.characters.push_back(c);
    }
    return d;
}

TEST(UpgradeBuy, PriceAndLevelAreTakenTogetherOrNotAtAll) {
    struct Case {
        int coins, level, price;
        economy::UpgradeResult result;
        int coinsAfter, levelAfter;
    };
    using R = economy::UpgradeResult;
    const Case cases[] = {
        {300, 0, 300, R::Bought, 0, 1},           // the balance exactly covers it
        {1000, 3, 300, R::Bought, 700, 4},        // to the top level
        {299, 0, 300, R::NotEnoughCoins, 299, 0},
        {0, 2, 0, R::Bought, 0, 3},               // a free upgrade
        {1000, 4, 300, R::MaxLevel, 1000, 4},
        {1000, 7, 300, R::MaxLevel, 1000, 7},     // a level stored past the top stays as it is
    };
    for (const Case& c : cases) {
        sb::ScopedPreferences prefs;
        PP::Currency(c.coins);
        // Written straight to the store because setItemUpgrade moves one level at a time and stops
        // at 4, so it could not set up the row with level 7.
        prefs.store().setInt("ItemUpgrade0", c.level);
        EXPECT_EQ(economy::buyUpgrade(0, c.price), c.result) << c.coins << " coins, level " << c.level;
        // Coins and level are checked for refused purchases too, since a refusal must leave both
        // untouched.
        EXPECT_EQ(PP::Currency(), c.coinsAfter);
        EXPECT_EQ(PP::getItemUpgrade(0), c.levelAfter);
    }
}

TEST(UpgradeBuy, ALevelThatCannotBeStoredKeepsTheCoins) {
    // The store fails for this item's level key. The price must then not be lost, so the purchase
    // has to succeed or fail as a whole.
    sb::ScopedPreferences prefs(std::make_unique<FailingKeyStore>("ItemUpgrade2"));
    PP::Currency(500);
    EXPECT_EQ(economy::buyUpgrade(2, 300), economy::UpgradeResult::StoreFailed);
    EXPECT_EQ(PP::Currency(), 500);
    EXPECT_EQ(PP::getItemUpgrade(2), 0);
}

TEST(UpgradeConfig, ReadsTheDefaultItemsAndRefusesBadText) {
    ItemRemote r;
    ASSERT_TRUE(economy::parseItemRemote(
        R"({"Enable":1,"ListItem":[{"Id_Item":0,"Name_Item":"Magnet","OnAds":0,"Coin_Upgrate":300},
                                    {"Id_Item":3,"Name_Item":"Parachute","OnAds":1,"Coin_Upgrate":0}]})",
        r));
    ASSERT_EQ(r.ListItem.size(), 2u);
    EXPECT_EQ(r.ListItem[0].Coin_Upgrate, 300);
    EXPECT_EQ(r.ListItem[1].OnAds, 1);
    // In order: empty text, cut-off JSON, a list of the wrong type, and a negative price, which is
    // well-formed JSON but not an acceptable value.
    for (const char* bad : {"", "{", R"({"ListItem":3})", R"({"ListItem":[{"Coin_Upgrate":-5}]})"}) {
        // Starts from the filled list, so a parser that cleared its output before failing would be
        // caught.
        ItemRemote keep = r;
        std::string why;
        EXPECT_FALSE(economy::parseItemRemote(bad, keep, &why)) << bad;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(keep.ListItem.size(), 2u) << "a bad text leaves the list as it was";
    }
}

// An item row as the shop builds it: button (third child) with its two children, five markers.
struct Row {
    sb::GameObject* go;
    ItemUpgrade* up;
    sb::Text* price;
    sb::Image* button;
    sb::GameObject* badge;
    std::vector<sb::GameObject*> markers;
};

// The order of creation fixes the child positions: Icon 0, Texts 1, BtnUpgrade 2, and inside the
// button Price 0 and Max 1. Adding an object before one of these moves the ones after it.
Row makeRow(sb::World& w, int id) {
    Row r;
    r.go = &w.create("Item" + std::to_string(id));
    w.create("Icon", &r.go->transform());
    w.create("Texts", &r.go->transform());
    sb::GameObject& btn = w.create("BtnUpgrade", &r.go->transform());
    r.button = &btn.addComponent<sb::Image>();
    w.create("Price", &btn.transform());
    w.create("Max", &btn.transform());
    r.badge = &w.create("Badge", &r.go->transform());
    r.up = &r.go->addComponent<ItemUpgrade>();
    r.up->idItemUpgrade = id;
    r.price = &w.create("Txt", &r.go->transform()).addComponent<sb::Text>();
    r.up->txtCoinupgrade = r.price;
    r.up->imgBtnUpgrate = r.button;
    r.up->imgNotify = r.badge;
    // Five markers stand for levels 0 to 4. They start inactive, so one found active was switched
    // on by the row itself.
    for (int k = 0; k < 5; ++k) {
        sb::GameObject& m = w.create("Level" + std::to_string(k), &r.go->transform());
        w.create("Now", &m.transform());
        m.setActive(false);
        r.markers.push_back(&m);
        r.up->imgUpgarade.push_back(&m);
    }
    return r;
}

TEST(UpgradeRow, CoinRowsShowBadgeWhenAffordableVideoRowsSayFreeAndTheTopLevelShowsMax) {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    PP::Currency(300);
    Row r = makeRow(*world, 0);
    r.up->setInforItem("Magnet", "", 300, false);
    EXPECT_EQ(r.price->text, "300");
    // A balance equal to the price counts as affordable, in line with buyUpgrade.
    EXPECT_TRUE(r.badge->activeSelf());
    r.up->upgradeItem();
    EXPECT_EQ(PP::Currency(), 0);
    EXPECT_EQ(PP::getItemUpgrade(0), 1);
    // The row is filled in again before its badge and markers are read. At level 1, markers 0 and
    // 1 are on, but only marker 1 has its inner child lit.
    r.up->setInforItem("Magnet", "", 300, false);
    EXPECT_FALSE(r.badge->activeSelf()) << "no longer affordable";
    EXPECT_TRUE(r.markers[0]->activeSelf());
    EXPECT_TRUE(r.markers[1]->activeSelf());
    EXPECT_TRUE(r.markers[1]->transform().child(0).gameObject().activeSelf()) << "the current level is lit";
    EXPECT_FALSE(r.markers[0]->transform().child(0).gameObject().activeSelf());

    Row v = makeRow(*world, 3);
    // The last argument makes this a video row. It shows no badge even though any balance covers
    // its price of 0.
    v.up->setInforItem("Parachute", "", 0, true);
    EXPECT_EQ(v.price->text, "Free");
    EXPECT_FALSE(v.badge->activeSelf());

    prefs.store().setInt("ItemUpgrade1", 4);
    PP::Currency(5000);
    Row top = makeRow(*world, 1);
    top.up->setInforItem("Double", "", 300, false);
    sb::Transform& b = top.button->transform();
    // At the top level the button swaps its first child, the price, for its second, the maximum
    // label.
    EXPECT_FALSE(b.child(0).gameObject().activeSelf());
    EXPECT_TRUE(b.child(1).gameObject().activeSelf());
    top.up->upgradeItem();
    EXPECT_EQ(PP::Currency(), 5000) << "the top level ignores the button";
    EXPECT_EQ(PP::getItemUpgrade(1), 4);
}

TEST(UpgradeVideo, AFailedOrMissingVideoGivesNothingAndACompletedOneALevel) {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    Row v = makeRow(*world, 3);
    v.up->setInforItem("Parachute", "", 0, true);
    v.up->upgradeItem();  // no video can be shown here: treated as failed
    EXPECT_FALSE(v.up->checkViewVideo) << "a video that never answers must not block the button";
    EXPECT_EQ(PP::getItemUpgrade(3), 0);
    // Sets the state of a video still being awaited. The next press must neither start another nor
    // clear the flag.
    v.up->checkViewVideo = true;
    v.up->upgradeItem();  // a video already requested: nothing more
    EXPECT_TRUE(v.up->checkViewVideo);
    // Called directly in place of the advertisement's own callback. Completing the video clears
    // the flag and raises the level from 0 to 1.
    v.up->OnCompleteVideoAds();
    EXPECT_FALSE(v.up->checkViewVideo);
    EXPECT_EQ(PP::getItemUpgrade(3), 1);
    prefs.store().setInt("ItemUpgrade3", 4);
    v.up->OnCompleteVideoAds();
    EXPECT_EQ(PP::getItemUpgrade(3), 4) << "a video never raises past the top";
    v.up->checkViewVideo = true;
    v.up->OnCompleteFailed();
    EXPECT_FALSE(v.up->checkViewVideo);
}

TEST(CharacterUnlock, OpeningTheShopCatchesUpInOrderAndStopsAtTheFirstUnmetTarget) {
    sb::ScopedPreferences prefs;
    // Skin holds how many characters are unlocked, counted from the start of the catalog, so 1
    // means only character 0.
    PP::Skin(1);
    const DataCharacter d = catalogWithTargets({0, 3, 6, 9});
    // With 7 wins the targets 0, 3 and 6 are met and 9 is not, so three characters are open.
    EXPECT_EQ(economy::catchUpUnlocks(d, 7), 3);
    EXPECT_EQ(PP::Skin(), 3);
    EXPECT_EQ(economy::catchUpUnlocks(d, 7), 3) << "nothing more on a second opening";

    // Targets that do not rise: the later, met target does not open the earlier, unmet one.
    sb::ScopedPreferences other;
    PP::Skin(1);
    // With 5 wins the walk stops at target 10 and never reaches target 2. Because the unlocked
    // characters are kept as a single count, opening the third alone could not be expressed.
    const DataCharacter bad = catalogWithTargets({0, 10, 2});
    EXPECT_EQ(economy::catchUpUnlocks(bad, 5), 1);
}

TEST(CharacterConfig, CopiesNamesAndTargetsByPositionButNeverLetsTargetsFall) {
    DataCharacter d = catalogWithTargets({0, 3, 6});
    CharacterRemote r;
    ASSERT_TRUE(economy::parseCharacterRemote(
        R"({"Enable":1,"ListCharacter":[{"Name_Character":"A","Tutorial_Song":0},
            {"Name_Character":"B","Tutorial_Song":5},{"Name_Character":"C","Tutorial_Song":2},
            {"Name_Character":"D","Tutorial_Song":9}]})",
        r));
    // B's new target 5 is accepted because it is not below A's 0. C's 2 would fall below 5, so C
    // keeps its own 6, though its name is still copied. D has no fourth catalog entry to go to.
    economy::applyCharacterRemote(r, d);
    ASSERT_EQ(d.characters.size(), 3u) << "records past the catalog are ignored";
    EXPECT_EQ(d.characters[1].Name_Character, "B");
    EXPECT_EQ(d.characters[1].Target_Song, 5);
    EXPECT_EQ(d.characters[2].Name_Character, "C");
    EXPECT_EQ(d.characters[2].Target_Song, 6) << "a falling target is refused";
    CharacterRemote keep;
    // The record has a name but no Tutorial_Song, and that alone makes the text invalid.
    EXPECT_FALSE(economy::parseCharacterRemote(R"({"ListCharacter":[{"Name_Character":"x"}]})", keep));
}

TEST(CharacterCatalog, TheBuiltInCatalogHasSixOrMoreDistinctCharactersWithRisingTargets) {
    const auto cat = economy::characterCatalog();
    ASSERT_GE(economy::characterCount(), 6);
    // Starts below 0 so that the first character's target of 0 passes. Equal neighbouring targets
    // pass as well.
    int last = -1;
    std::set<std::string> looks;
    for (const Character& c : cat->characters) {
        EXPECT_GE(c.Target_Song, last) << c.Name_Character;
        last = c.Target_Song;
        const auto& k = c.look;
        // Joins red shirt value, height, width, headwear and hair style into one key. Two
        // characters that differ only in some other part of their look would count as the same.
        looks.insert(std::to_string(k.shirt.r) + std::to_string(k.height) + std::to_string(k.width) + k.headwear +
                     k.hairStyle);
    }
    EXPECT_EQ(looks.size(), cat->characters.size()) << "every character looks different";
    EXPECT_EQ(cat->characters[0].Target_Song, 0) << "the first character is everyone's";
    // A record without its required fields must throw, and so must the next one, where the shirt
    // colour is given as a word.
    EXPECT_THROW(DataCharacter::fromJson(nlohmann::json::parse(R"({"characters":[{"Id_Character":0}]})")),
                 std::runtime_error);
    EXPECT_THROW(DataCharacter::fromJson(nlohmann::json::parse(
                     R"({"characters":[{"Id_Character":0,"Name_Character":"x","Target_Song":0,
                         "look":{"shirt":"red"}}]})")),
                 std::runtime_error);
}

TEST(CharacterUnlock, UnlockCharacterOpensUpToItAndMarksItNew) {
    sb::ScopedPreferences prefs;
    PP::Skin(1);
    // Ids start at 0 and Skin is a count, so opening character 3 sets it to 4 and opens those
    // before it as well.
    EXPECT_TRUE(economy::unlockCharacter(3));
    EXPECT_EQ(PP::Skin(), 4);
    EXPECT_TRUE(PP::checkSkinShopNotify(3));
    // Character 1 is already open: the call still reports success, but must not pull the count
    // back to 2.
    EXPECT_TRUE(economy::unlockCharacter(1));
    EXPECT_EQ(PP::Skin(), 4) << "the count never falls";
    // The catalog size is the first id past the end, so it tests the upper limit exactly.
    EXPECT_FALSE(economy::unlockCharacter(economy::characterCount()));
    EXPECT_FALSE(economy::unlockCharacter(-1));
    EXPECT_EQ(PP::Skin(), 4);
}

TEST(CharacterUnlock, AWinUnlocksOnlyWhenTheCountMeetsTheNextTargetExactly) {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    auto& u = world->create("Unlock").addComponent<UnlockSkin>();
    u.dataCharacter = std::make_shared<DataCharacter>(catalogWithTargets({0, 3, 6}));
    PP::Skin(1);
    // One character is open, so the next is character 1 with target 3. A count of 4 does not equal
    // 3, and nothing opens. This differs from catchUpUnlocks, which accepts a count above the
    // target.
    PP::numberMusicComplete(4);  // jumped past 3
    u.checkUnlock();
    EXPECT_EQ(PP::Skin(), 1);
    PP::numberMusicComplete(3);
    u.checkUnlock();
    EXPECT_EQ(PP::Skin(), 2);
    EXPECT_TRUE(PP::checkSkinShopNotify(1));
    // Confirming the unlock also puts the new character on, so the selection becomes id 1.
    u.ok();
    EXPECT_EQ(PP::SkinSelect(), 1);
}

TEST(ShopMenu, OnlyUnlockedCharactersCanBeShownOrWorn) {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    // A count of 2 opens ids 0 and 1, which leaves id 2 locked. The locked id is tried first by
    // clicking its row and then by setting idSkin directly, so the select button has to check for
    // itself.
    PP::Skin(2);
    PP::SkinSelect(0);
    auto& shop = world->create("MenuSkin").addComponent<MenuSkin>();
    shop.characters = std::make_shared<DataCharacter>(catalogWithTargets({0, 1, 5}));
    shop.btnSkinClick(2);  // locked
    EXPECT_EQ(shop.idSkin, 0);
    shop.idSkin = 2;       // even when forced, the locked one is not worn
    shop.btnSelectClick();
    EXPECT_EQ(PP::SkinSelect(), 0);
    PP::setSkinShopNotify(1);
    shop.btnSkinClick(1);
    EXPECT_EQ(shop.idSkin, 1);
    EXPECT_FALSE(PP::checkSkinShopNotify(1)) << "a clicked row is no longer new";
    shop.btnSelectClick();
    EXPECT_EQ(PP::SkinSelect(), 1);
}

TEST(ShopBadges, UpgradeBadgeOnlyForAffordableCoinItemsBelowTheTop) {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    auto& n = world->create("Notify").addComponent<NotificationShop>();
    n.imgNotifyShop = &world->create("Shop");
    n.imgNotifyCharacter = &world->create("Char");
    n.imgNotifyItemUpgrade = &world->create("Up");
    // In each record the fourth value marks a video item and the last is the price in coins. The
    // video item costs 0, so counting it by price alone would keep the badge lit for good.
    n.listItemRemote = {{0, "Magnet", "", 0, 300}, {1, "Video", "", 1, 0}};
    PP::Skin(1);
    PP::Currency(300);
    n.notifyShop();
    EXPECT_TRUE(n.imgNotifyItemUpgrade->activeSelf());
    // The shop badge sums up the others: it is on when either the upgrade badge or the character
    // badge is on.
    EXPECT_TRUE(n.imgNotifyShop->activeSelf());
    prefs.store().setInt("ItemUpgrade0", 4);
    n.notifyShop();
    EXPECT_FALSE(n.imgNotifyItemUpgrade->activeSelf()) << "the video item never counts, the coin one is at the top";
    EXPECT_FALSE(n.imgNotifyShop->activeSelf());
    // The upgrade badge is still off at this point, so the shop badge can only come on through the
    // character marked new.
    PP::setSkinShopNotify(0);
    n.notifyShop();
    EXPECT_TRUE(n.imgNotifyCharacter->activeSelf());
    EXPECT_TRUE(n.imgNotifyShop->activeSelf());
}

TEST(ShopStand, ATenPixelDragTurnsTheCharacterAboutElevenDegrees) {
    // 11.459 degrees is 0.2 radians, so 10 pixels turn the figure by 0.02 radians each. Swapping
    // the two positions only changes the sign.
    EXPECT_NEAR(RotationCharacter::degreesFor(100, 90), 11.459f, 0.01f);
    EXPECT_NEAR(RotationCharacter::degreesFor(90, 100), -11.459f, 0.01f);
}

TEST(CharacterLook, WearingACharacterPaintsAndShapesTheFigureAndSwapsHeadwear) {
    // The component types are registered before the prefab is instantiated, so that they are known
    // when it is built.
    sb::registerEngineComponents();
    registerGameComponents();
    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    sb::GameObject& figure = world->instantiate(sb::Assets::prefab("prefabs/figure_runner.json"));
    auto& wear = figure.addComponent<WearCharacter>();
    // Stops the figure from following the saved selection, which leaves the wear calls below in
    // charge of its look.
    wear.followSkinSelect = false;
    const auto cat = economy::characterCatalog();
    sb::Transform* torso = figure.transform().find("Torso/TorsoMesh");
    ASSERT_NE(torso, nullptr);
    // Taken before anything is worn, since every later scale is expected relative to this one.
    const sb::Vec3 base = torso->localScale();
    int withHat = -1;
    // Looks for a character with headwear and a width other than 1. With a width of 1 the scale
    // checks would pass even if the build were never applied.
    for (int i = 0; i < economy::characterCount(); ++i)
        if (!cat->characters[static_cast<std::size_t>(i)].look.headwear.empty() &&
            cat->characters[static_cast<std::size_t>(i)].look.width != 1.f) {
            withHat = i;
            break;
        }
    ASSERT_GE(withHat, 0);
    wear.wear(withHat);
    const auto& k = cat->characters[static_cast<std::size_t>(withHat)].look;
    EXPECT_NEAR(torso->localScale().x, base.x * k.width, 1e-5f);
    EXPECT_EQ(wear.headwear(), k.headwear);
    EXPECT_EQ(torso->gameObject().getComponent<sb::MeshRenderer>()->color, k.shirt);
    // Scaling from the current size instead of the original would give base times width squared
    // here.
    wear.wear(withHat);  // again: the build is not applied twice
    EXPECT_NEAR(torso->localScale().x, base.x * k.width, 1e-5f);
    wear.wear(0);
    // The new character's width is also applied to the original size, so nothing of the previous
    // build may remain.
    EXPECT_NEAR(torso->localScale().x, base.x * cat->characters[0].look.width, 1e-5f);
    EXPECT_EQ(wear.headwear(), cat->characters[0].look.headwear);
    wear.wear(99);  // outside the catalog: logged, look kept
    // Ids start at 0, so -2 cannot be confused with a character that is being worn.
    EXPECT_EQ(wear.worn(), -2);
}

}  // namespace
