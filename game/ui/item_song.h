#pragma once
// A song row (song list and the suggestions after a run): which song it offers, its name, best score,
// rank stars, price or video badge, like button and its buttons. `autoRound` spins the preview disc
// while the row's song plays.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

class AutoRound;

class ItemSong : public sb::ComponentOf<ItemSong> {
public:
    static constexpr const char* kTypeName = "ItemSong";

    std::int32_t idsong = 0;
    sb::Ref<sb::Text> txtName;
    sb::Ref<sb::Button> btnPlayGame;
    sb::Ref<sb::Button> btnPlayMusic;
    sb::Ref<AutoRound> autoRound;
    sb::Ref<sb::Button> btnBgSong;
    sb::Ref<sb::Button> btnLike;
    sb::Ref<sb::Text> txtScore;
    sb::Ref<sb::Text> txtCoin;
    sb::Ref<sb::GameObject> groupStar;
    sb::Ref<sb::GameObject> txtViewVideo;
    sb::Ref<sb::GameObject> effBtnPlay;
    sb::Ref<sb::GameObject> groupCoin;
    sb::Ref<sb::GameObject> lblPlay;  // the play caption of a free song
    std::vector<sb::Ref<sb::GameObject>> rank;

    void reflect(sb::Fields& f) override;
};

// Spins its object by `velocity` x `speed` degrees a second while `isRound` is set (30 a second
// clockwise on screen by default); enabling it puts the object back upright.
class AutoRound : public sb::ComponentOf<AutoRound> {
public:
    static constexpr const char* kTypeName = "AutoRound";

    bool isRound = false;
    float speed = 30;
    sb::Vec3 velocity{0, 0, -1};

    void reflect(sb::Fields& f) override;
    void onEnable() override;
    void update() override;
};
