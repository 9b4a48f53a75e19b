/*
 * Each observe() call compares the singletons' present state with what the previous call
 * remembered and turns the differences into events lasting one step. A changed GameManager pointer
 * clears that memory first. Placement is then latched once, and changes of the player's _isLive
 * become a lost life or a resume, with lifeEnded() picking the cause from counters that moved.
 */
#include "game/run/run_observer.h"

#include "game/core/tag_define.h"
#include "game/frontend/sound_manager.h"
#include "game/level/game_manager.h"
#include "game/player/control_player.h"
#include "game/player/control_trigger.h"
#include "game/police/cop_controller.h"
#include "game/run/run_setup.h"

RunObserver::RunObserver() { reset(nullptr); }

void RunObserver::reset(const GameManager* run) {
    watched_ = run;
    beatSync_ = BeatSyncMonitor{};
    placed_ = started_ = live_ = wasLive_ = lifeLost_ = resumed_ = false;
    levelError_.clear();
    lastCause_ = RunCause::None;
    obstacle_.clear();
    fatalSeen_ = 0;
    // The catch count may carry over from an earlier run, so its present value is the baseline,
    // not 0.
    catchesSeen_ = police::catchCount();
}

void RunObserver::observe() {
    GameManager* gm = GameManager::Instance();
    newRun_ = gm != watched_;
    if (newRun_) reset(gm);
    lifeLost_ = resumed_ = false;
    if (!gm) return;
    if (!placed_ && gm->started()) {
        placed_ = true;
        levelError_ = gm->levelError;
        if (levelError_.empty()) beatSync_.prepare(*gm);
    }

    ControlPlayer* cp = ControlPlayer::Instance();
    live_ = cp && cp->_isLive;
    const bool ranBefore = started_;
    if (live_) started_ = true;
    // ranBefore was taken before started_ was set, so a run's first start (live now, not before,
    // ranBefore false) is no resume.
    resumed_ = live_ && !wasLive_ && ranBefore;
    if (!live_ && wasLive_) lifeEnded();
    wasLive_ = live_;

    beatSync_.observe(cp, SoundManager::Instance());
}

bool RunObserver::resultsShown() const { return started_ && runResultsShown(); }

void RunObserver::lifeEnded() {
    ControlTrigger* ct = ControlTrigger::Instance();
    if (!ct) return;
    lifeLost_ = true;
    // Contacts are tested before catches, so a tagged contact decides the cause when both counters
    // moved.
    if (ct->endContacts != fatalSeen_ && !ct->lastEndTag.empty()) {
        lastCause_ = ct->lastEndTag == TagDefine::Die2  ? RunCause::Fall
                     : ct->lastEndTag == TagDefine::Win ? RunCause::Win
                                                        : RunCause::Die;
        obstacle_ = ct->lastEndObstacle;
    } else if (police::catchCount() != catchesSeen_) {
        lastCause_ = RunCause::Police;
        obstacle_ = police::lastCatchObstacle();
    } else {
        lastCause_ = RunCause::Stalled;
    }
    catchesSeen_ = police::catchCount();
    fatalSeen_ = ct->endContacts;
}

BeatSyncStats RunObserver::beatSyncStats() const {
    return beatSync_.prepared() ? beatSync_.stats() : ::beatSyncStats({}, 0);
}
