#pragma once
// Item upgrades: the item configuration ("Remote_Item_Upgrade") and one row of the shop's upgrade
// tab. Levels run 0..4; each upgrade is paid in coins or, for video items, by a rewarded video.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "game/core/component_singleton.h"

namespace sb {
class Text;
class Image;
}  // namespace sb

struct ItemRecord {
    int Id_Item = 0;
    std::string Name_Item;
    std::string Description;
    int OnAds = 0;  // 1: paid by a rewarded video
    int Coin_Upgrate = 0;
};

struct ItemRemote {
    int Enable = 0;
    std::vector<ItemRecord> ListItem;
};

namespace economy {

constexpr int kMaxItemLevel = 4;

// Reads an item configuration text; false (and `out` untouched) on bad JSON or a bad record.
bool parseItemRemote(const std::string& text, ItemRemote& out, std::string* why = nullptr);

enum class UpgradeResult { Bought, NotEnoughCoins, MaxLevel, StoreFailed };
// Takes `price` coins and raises item `idItem` one level, together in one store transaction: both or
// neither. Nothing is taken at the top level or when the balance does not cover the price.
UpgradeResult buyUpgrade(int idItem, int price);
// Raises item `idItem` one level (a video reward); false at the top level or on a store failure.
bool rewardUpgrade(int idItem);

}  // namespace economy

class ItemConfig : public ComponentService<ItemConfig> {
public:
    static constexpr const char* kTypeName = "ItemConfig";

    std::string defaultValues;
    ItemRemote itemRemote;

    void reflect(sb::Fields& f) override;
    const std::vector<ItemRecord>& getListItem() const { return itemRemote.ListItem; }

protected:
    void awakeInstance() override;
};

class ItemUpgrade : public sb::ComponentOf<ItemUpgrade> {
public:
    static constexpr const char* kTypeName = "ItemUpgrade";

    int idItemUpgrade = 0;
    std::vector<sb::Ref<sb::GameObject>> imgUpgarade;  // level markers 0..4; first child: highlight
    sb::Ref<sb::Image> imgBtnUpgrate;                  // first child below the top level, second at it
    sb::Ref<sb::Text> txtName, txtDescription, txtCoinupgrade;
    sb::Ref<sb::Image> imgIcon;
    sb::Ref<sb::GameObject> imgNotify;
    sb::Color spBgUpgrate{0.12f, 0.6f, 0.34f, 1}, spBgLockUpgrate{0.4f, 0.4f, 0.45f, 1},
        spBgVideo{0.93f, 0.24f, 0.42f, 1}, spCoin{1, 0.79f, 0.16f, 1}, spVideo{1, 1, 1, 1};
    bool onAds = false;
    bool checkViewVideo = false;

    void reflect(sb::Fields& f) override;
    void operations(sb::Operations& o) override;
    void start() override;

    void setInforItem(const std::string& nameitem, const std::string& description, int coin, bool ads);
    void upgradeItem();
    void updateItem();
    void watchVideoAd();
    void OnCompleteVideoAds();
    void OnCompleteFailed();
    void OnCloseAds();

private:
    void afterLevel();
    int price_ = 0;
};
