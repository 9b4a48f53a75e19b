#pragma once
// A runner built in code, without the scene around it: the root with steering, contact handler and a
// kinematic rigid body, the body as its first child with the trigger collider and the animator.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/base/log.h"
#include "engine/services/preferences.h"
#include "game/core/util.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"

struct RunnerFixture {
    static constexpr double kStep = 1.0 / 60.0;
    static constexpr sb::Vec2 kCentre{540, 1400};

    sb::WorldScope world;
    sb::ScopedPreferences prefs;
    sb::GameObject* root = nullptr;
    sb::GameObject* body = nullptr;
    sb::GameObject* model = nullptr;
    ControlPlayer* player = nullptr;
    ControlTrigger* trigger = nullptr;
    sb::Animator* anim = nullptr;

    explicit RunnerFixture(bool handSync = false) {
        Util::resetForTests();
        Util::checkEnableSync = handSync;
        root = &sb::world().create("Runner");
        root->tag = "Player";
        root->addComponent<sb::Rigidbody>().isKinematic = true;
        body = &sb::world().create("Body", &root->transform());
        body->tag = "Player";
        auto& col = body->addComponent<sb::BoxCollider>();
        col.isTrigger = true;
        col.size = {0.1f, 0.3f, 0.1f};
        col.center = {0, 0.15f, -0.05f};  // front face at the runner's z, as in the runner prefab
        model = &sb::world().create("Model", &body->transform());
        anim = &model->addComponent<sb::Animator>();
        anim->setController(sb::AnimatorController::load(sb::Assets::resolve("anim/runner.controller.json")));
        player = &root->addComponent<ControlPlayer>();
        player->Player = &body->transform();
        trigger = &root->addComponent<ControlTrigger>();
        trigger->_anim = anim;
        sb::input();  // the input system exists from the first frame
        step();
    }

    ~RunnerFixture() { Util::resetForTests(); }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) sb::world().step(kStep);
    }
    void live() {
        player->_isLive = true;
        player->isRun = true;
    }
    float bodyX() const { return body->transform().position().x; }

    // Finger events, applied at the start of the next frame.
    void press(sb::Vec2 p = kCentre) { sb::input().contactDown(sb::Input::kMouseContact, p); }
    void moveTo(sb::Vec2 p) { sb::input().contactMove(sb::Input::kMouseContact, p); }
    void release(sb::Vec2 p) { sb::input().contactUp(sb::Input::kMouseContact, p); }

    // A trigger object of the level with a tag and children at the given local positions.
    sb::GameObject& triggerObject(const std::string& tag, const std::vector<sb::Vec3>& children = {},
                                  const sb::Vec3& at = {0, 0, 0}) {
        auto& parent = sb::world().create("Piece");
        parent.transform().setPosition(at);
        auto& t = sb::world().create(tag + "Trigger", &parent.transform());
        t.tag = tag;
        for (const auto& c : children) sb::world().create("Anchor", &t.transform()).transform().setLocalPosition(c);
        return t;
    }
};
