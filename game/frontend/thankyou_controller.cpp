/*
 * Closes the game by way of a farewell scene: GameQuit loads it, and its controller asks for an
 * interstitial, then requests the quit after a real-time wait that does not depend on the ad.
 */
#include "game/frontend/thankyou_controller.h"

#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/base/log.h"
#include "game/services/ad_controller.h"

void ThankyouController::reflect(sb::Fields& f) { f.field("secondsBeforeQuit", secondsBeforeQuit); }

void ThankyouController::start() {
    if (AdController* ads = AdController::Instance()) ads->ShowInterstitial();
    sb::startRoutine(*this, quitLater());
}

sb::Routine ThankyouController::quitLater() {
    co_await sb::WaitForSecondsRealtime{secondsBeforeQuit};
    sb::log::info("ThankyouController: quitting");
    sb::requestQuit();
}

void QuitGame::operations(sb::Operations& ops) { ops.add("GameQuit", [] { GameQuit(); }); }

void QuitGame::GameQuit() {
    // Scene indexes start at 0, so index 3 needs at least four scenes.
    if (sb::world().sceneCount() <= kThankyouScene) {
        sb::log::warning("QuitGame: there is no thank-you scene; quitting at once");
        sb::requestQuit();
        return;
    }
    sb::world().loadScene(kThankyouScene);
}
