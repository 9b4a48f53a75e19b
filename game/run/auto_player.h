#pragma once
// The automatic player: it steers the runner with the same pointer input a person gives (a finger held
// down and dragged sideways, through the engine's input module), looking ahead at the level: "Die"
// obstacles and police grab lines to pass beside, stars to collect, and the tops of poles to land on. In `Fail` mode it steers into the first deadly
// obstacle instead (then plays on normally, e.g. after a continue).
//
// Call `beforeStep()` once before each world step: it queues that frame's pointer events.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/police/cop_controller.h"

enum class AutoplayMode { Off, Win, Fail };

class AutoPlayer {
public:
    explicit AutoPlayer(AutoplayMode mode, sb::Vec2 screen = {1080, 1920});

    void beforeStep();
    // Lifts the finger (the run ended; the driver taps the interface itself).
    void release();
    bool pressed() const { return pressed_; }
    AutoplayMode mode() const { return mode_; }
    // The body x it is steering towards, and whether the first deadly obstacle was aimed at already.
    float target() const { return target_; }
    bool aimedAtObstacle() const { return aimed_; }

    // How far ahead it looks, in world units along z.
    float lookAhead = 1.2f;

private:
    struct Box {
        float x0, x1, z0, z1;
    };
    void scan();
    float chooseTarget(float bodyX, float bodyZ, float minX, float maxX);
    bool blocked(float x, float bodyZ) const;
    void addGrabLines();
    float stayBesideGrabLines(float bodyX, float target, float minX, float maxX) const;
    bool onNextFoothold(float bodyZ, float& x, float& halfWidth) const;

    AutoplayMode mode_;
    sb::Vec2 screen_;
    std::vector<Box> obstacles_;  // "Die" triggers, by z
    std::vector<sb::Vec3> stars_;  // star positions, by z
    std::vector<Box> scanned_;     // the "Die" triggers of the last scan
    std::vector<sb::Ref<sb::GameObject>> footholds_;  // pole tops (some move sideways), by z
    std::vector<police::GrabLine> grabLines_;
    bool hadGrabLines_ = false;
    std::int64_t frame_ = 0;
    std::int64_t lastScan_ = -1000;
    std::int64_t lastDrag_ = -1000;
    bool pressed_ = false;
    bool repress_ = false;
    float fingerX_ = 0;
    float target_ = 0;
    float committed_ = 0;
    bool aimed_ = false;
    float aimedZ_ = 0;
    float halfWidth_ = 0.05f;
};
