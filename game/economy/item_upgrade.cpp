/*
 * Reads the shop's item list, raises item levels in the preferences store and runs one upgrade row
 * of the shop. MenuSkin hands a row its texts, price and payment kind through setInforItem; a tap
 * then reaches upgradeItem, which either buys with coins or goes through a rewarded video. Both
 * routes end in afterLevel, which redraws the row and has MenuSkin refresh the balance and the
 * other rows. Levels and coins live in the store, and the row rereads them whenever it draws.
 */
#include "game/economy/item_upgrade.h"

#include <nlohmann/json.hpp>

#include "engine/core/transform.h"
#include "engine/services/device_info.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "engine/services/remote_config.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/player_prefs_controller.h"
#include "game/economy/menu_skin.h"
#include "game/frontend/control_download_music.h"
#include "game/frontend/open_menu.h"
#include "game/services/ad_controller.h"

namespace economy {

// Records are gathered in a local value that is moved out only after the last one passes, which is
// why a failure halfway leaves the caller's list as it was. ListItem itself is required, while
// missing record fields take defaults.
bool parseItemRemote(const std::string& text, ItemRemote& out, std::string* why) {
    try {
        const auto j = nlohmann::json::parse(text);
        ItemRemote r;
        r.Enable = j.value("Enable", 0);
        for (const auto& it : j.at("ListItem")) {
            ItemRecord rec;
            rec.Id_Item = it.value("Id_Item", 0);
            rec.Name_Item = it.value("Name_Item", "");
            rec.Description = it.value("Description", "");
            rec.OnAds = it.value("OnAds", 0);
            rec.Coin_Upgrate = it.value("Coin_Upgrate", 0);
            // buyUpgrade adds the negated price to the balance, so a price of -50 would pay the
            // player 50 coins.
            if (rec.Coin_Upgrate < 0) throw std::runtime_error("Coin_Upgrate must not be negative");
            r.ListItem.push_back(std::move(rec));
        }
        out = std::move(r);
        return true;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return false;
    }
}

namespace {
// One stored level per item: id 3 uses the key "ItemUpgrade3". Coin purchases and video rewards
// share it.
std::string levelKey(int id) { return "ItemUpgrade" + std::to_string(id); }
}  // namespace

// The checks run inside the transaction, on the same state the writes change. With 120 coins, a
// price of 50 and level 2, the store ends at 70 coins and level 3. The result starts as
// StoreFailed, so a failed addInt can simply return false and still be reported correctly.
UpgradeResult buyUpgrade(int idItem, int price) {
    auto& store = sb::preferences();
    UpgradeResult result = UpgradeResult::StoreFailed;
    const bool stored = store.transaction([&] {
        if (store.getInt(levelKey(idItem)) >= kMaxItemLevel) {
            result = UpgradeResult::MaxLevel;
            return false;
        }
        // Subtracting in long long keeps extreme values from overflowing int. A balance of 30
        // against a price of 50 gives -20 and is refused.
        if (store.getInt("currency") - static_cast<long long>(price) < 0) {
            result = UpgradeResult::NotEnoughCoins;
            return false;
        }
        if (!store.addInt("currency", -price, 0)) return false;
        if (!store.addInt(levelKey(idItem), 1, 0, kMaxItemLevel)) return false;
        result = UpgradeResult::Bought;
        return true;
    });
    // The body may have succeeded while the transaction as a whole did not; only then is Bought
    // withdrawn. Refusals keep their own reason.
    if (result == UpgradeResult::Bought && !stored) result = UpgradeResult::StoreFailed;
    return result;
}

bool rewardUpgrade(int idItem) {
    auto& store = sb::preferences();
    bool raised = false;
    store.transaction([&] {
        // At the top level raised stays false, which tells the caller that there is nothing to
        // redraw.
        if (store.getInt(levelKey(idItem)) >= kMaxItemLevel) return false;
        raised = store.addInt(levelKey(idItem), 1, 0, kMaxItemLevel).has_value();
        return raised;
    });
    return raised;
}

}  // namespace economy

void ItemConfig::reflect(sb::Fields& f) { f.field("defaultValues", defaultValues); }

// When the text cannot be parsed, the list stays empty and MenuSkin hides its upgrade rows.
void ItemConfig::awakeInstance() {
    sb::remoteConfig().setDefault("Remote_Item_Upgrade", defaultValues);
    std::string why;
    if (!economy::parseItemRemote(defaultValues, itemRemote, &why))
        sb::log::error("item configuration: " + why + "; no items in the shop");
}

void ItemUpgrade::reflect(sb::Fields& f) {
    f.field("idItemUpgrade", idItemUpgrade);
    f.field("imgUpgarade", imgUpgarade);
    f.field("imgBtnUpgrate", imgBtnUpgrate);
    f.field("txtName", txtName);
    f.field("txtDescription", txtDescription);
    f.field("txtCoinupgrade", txtCoinupgrade);
    f.field("imgIcon", imgIcon);
    f.field("imgNotify", imgNotify);
    f.field("spBgUpgrate", spBgUpgrate);
    f.field("spBgLockUpgrate", spBgLockUpgrate);
    f.field("spBgVideo", spBgVideo);
    f.field("spCoin", spCoin);
    f.field("spVideo", spVideo);
}

void ItemUpgrade::operations(sb::Operations& o) {
    o.add("upgradeItem", [this] { upgradeItem(); });
    o.add("updateItem", [this] { updateItem(); });
}

void ItemUpgrade::start() {
    sb::Transform& t = transform();
    if (t.childCount() > 2)
        if (auto* b = t.child(2).gameObject().getComponent<sb::Button>()) {
            // Clearing first leaves a single listener, so one tap cannot start two upgrades.
            b->onClick.removeAllListeners();
            b->onClick.addListener([this] { upgradeItem(); });
        }
    updateItem();
}

void ItemUpgrade::updateItem() {
    const int a = PlayerPrefsController::getItemUpgrade(idItemUpgrade);
    for (int i = 0; i < static_cast<int>(imgUpgarade.size()); ++i) {
        sb::GameObject* m = imgUpgarade[static_cast<std::size_t>(i)].get();
        // Only markers up to the current level are touched. At level 2, markers 0, 1 and 2 are
        // switched on and only marker 2 shows its highlight; markers 3 and 4 keep the state they
        // had.
        if (!m || i > a) continue;
        m->setActive(true);
        if (m->transform().childCount() > 0) m->transform().child(0).gameObject().setActive(i == a);
    }
}

void ItemUpgrade::setInforItem(const std::string& nameitem, const std::string& description, int coin, bool ads) {
    if (txtName) txtName->text = nameitem;
    if (txtDescription) txtDescription->text = description;
    if (txtCoinupgrade) txtCoinupgrade->text = std::to_string(coin);
    // Price and payment kind are remembered here for the later tap in upgradeItem.
    price_ = coin;
    onAds = ads;
    const int level = PlayerPrefsController::getItemUpgrade(idItemUpgrade);
    auto bg = [&](const sb::Color& c) {
        if (imgBtnUpgrate) imgBtnUpgrate->color = c;
    };
    if (onAds) {
        if (txtCoinupgrade) txtCoinupgrade->text = "Free";
        bg(spBgVideo);
        if (imgIcon) imgIcon->color = spVideo;
        if (imgNotify) imgNotify->setActive(false);
    } else {
        // The button looks available only when the coins cover the price and a level is left: 200
        // coins against 150 at level 4 is still false.
        const bool can = PlayerPrefsController::Currency() >= coin && level < economy::kMaxItemLevel;
        bg(can ? spBgUpgrate : spBgLockUpgrate);
        if (imgNotify) imgNotify->setActive(can);
        if (imgIcon) imgIcon->color = spCoin;
    }
    if (imgBtnUpgrate) {
        sb::Transform& b = imgBtnUpgrate->transform();
        const bool top = level >= economy::kMaxItemLevel;
        // Comes after the colours above on purpose: a finished item counts as not buyable there
        // and would otherwise keep the locked colour.
        if (top) bg(spBgUpgrate);
        if (b.childCount() > 0) b.child(0).gameObject().setActive(!top);
        if (b.childCount() > 1) b.child(1).gameObject().setActive(top);
    }
    updateItem();
}

void ItemUpgrade::afterLevel() {
    if (idItemUpgrade == 3)
        if (OpenMenu* m = OpenMenu::Instance()) m->upgradeItemDu();
    updateItem();
    // MenuSkin goes through all its rows, because spending coins here can make other items
    // unaffordable.
    if (MenuSkin* s = MenuSkin::Instance()) {
        s->updateCoin();
        s->setInforItem();
    }
}

void ItemUpgrade::upgradeItem() {
    // Checked before the payment kind, so nobody watches a video for an item that cannot rise
    // further.
    if (PlayerPrefsController::getItemUpgrade(idItemUpgrade) >= economy::kMaxItemLevel) return;
    if (onAds) return watchVideoAd();
    int price = price_;
    // The shop's list is indexed by idItemUpgrade as a position; the price remembered by the row
    // serves when there is no shop or no such entry.
    if (MenuSkin* s = MenuSkin::Instance(); s && idItemUpgrade < static_cast<int>(s->listItemRemote.size()))
        price = s->listItemRemote[static_cast<std::size_t>(idItemUpgrade)].Coin_Upgrate;
    const auto r = economy::buyUpgrade(idItemUpgrade, price);
    if (r == economy::UpgradeResult::StoreFailed) sb::log::error("upgrade item: the store did not take the upgrade");
    if (r != economy::UpgradeResult::Bought) return;
    sb::log::info("upgrade item " + std::to_string(idItemUpgrade) + " to level " +
                  std::to_string(PlayerPrefsController::getItemUpgrade(idItemUpgrade)));
    afterLevel();
}

void ItemUpgrade::watchVideoAd() {
    // Ignores further taps while a video is pending. The mark is set only after the connection
    // check, so an offline attempt leaves it clear, and both outcomes of the video reset it.
    if (checkViewVideo) return;
    if (sb::deviceInfo().internetReachability() == sb::Reachability::NotReachable) {
        if (ControlDownloadMusic* d = ControlDownloadMusic::Instance()) d->NotEnternetConnnection();
        return;
    }
    AdController* ads = AdController::Instance();
    checkViewVideo = true;
    // Without a loaded video nothing would ever answer: treat it as a failed video.
    if (!ads || !ads->rewardedAd || !ads->rewardedAd->isLoaded()) return OnCompleteFailed();
    ads->ShowWitchCallback([this] { OnCompleteVideoAds(); }, [this] { OnCompleteFailed(); });
}

void ItemUpgrade::OnCompleteVideoAds() {
    // Reset before the reward is stored, so a refused reward does not block the next attempt.
    checkViewVideo = false;
    if (!economy::rewardUpgrade(idItemUpgrade)) return;
    afterLevel();
}

void ItemUpgrade::OnCompleteFailed() {
    checkViewVideo = false;
    sb::log::info("onCompleteFailed");
}

void ItemUpgrade::OnCloseAds() { checkViewVideo = false; }
