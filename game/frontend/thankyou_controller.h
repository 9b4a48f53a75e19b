#pragma once
// The thank-you scene shown when the player quits: an interstitial, then the application closes 5 s
// later. The wait is in real time, so a paused clock (time scale 0) cannot keep the game open.
#include "engine/core/component.h"
#include "engine/routine/routine.h"

class ThankyouController : public sb::ComponentOf<ThankyouController> {
public:
    static constexpr const char* kTypeName = "ThankyouController";
    float secondsBeforeQuit = 5;

    void reflect(sb::Fields& f) override;
    void start() override;

private:
    sb::Routine quitLater();
};

// The quit action of the menus: it goes to the thank-you scene (3), which closes the game.
class QuitGame : public sb::ComponentOf<QuitGame> {
public:
    static constexpr const char* kTypeName = "QuitGame";
    static constexpr int kThankyouScene = 3;

    void operations(sb::Operations& ops) override;
    static void GameQuit();
};
