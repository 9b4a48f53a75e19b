#pragma once
// A headless world with level-piece templates made in code, in the shape placement relies on: the
// piece's origin is its start; child 0 its end marker (with the finish marker under it); child 1 the
// body of a plain piece; a GetInfoAnimation with the piece's timing.
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/services/preferences.h"
#include "game/core/scr_pool.h"
#include "game/core/util.h"
#include "game/level/game_manager.h"
#include "game/level/get_info_animation.h"

struct LevelFixture {
    sb::WorldScope world;
    sb::ScopedPreferences prefs;

    LevelFixture() {
        Util::resetForTests();
        SCR_Pool::Flush();
    }
    ~LevelFixture() { SCR_Pool::Flush(); }

    sb::GameObject& makeTemplate(const std::string& name) { return world->createIn(world->templateScene(), name); }

    // A piece `length` long with its end marker, finish marker (inactive) and body.
    sb::GameObject& piece(const std::string& name, float length, float timeAnim = 0, float timeBeat = 0) {
        sb::GameObject& root = makeTemplate(name);
        sb::GameObject& end = world->create("End", &root.transform());
        end.transform().setLocalPosition({0, 0, length});
        sb::GameObject& finish = world->create("Finish", &end.transform());
        finish.setActive(false);
        sb::GameObject& body = world->create("Body", &root.transform());
        body.transform().setLocalScale({0.8f, 1, length});
        auto& info = root.addComponent<GetInfoAnimation>();
        info.timeAnim = timeAnim;
        info.timeBeat = timeBeat;
        return root;
    }

    // The level builder, woken but not started (its start would run the whole preparation).
    GameManager& builder() {
        sb::GameObject& go = world->create("GameManager");
        auto& gm = go.addComponent<GameManager>();
        gm.star = &makeTemplate("Star");
        gm.platformWin = &piece("Win", 2);
        return gm;
    }
};
