#pragma once
// A song row (song list and the suggestions after a run): which song it offers, its name and its two
// buttons. `autoRound` spins the preview icon while the row's song plays.
#include <cstdint>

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
