#pragma once
// What the run driver asks of the in-game interface, slow motion and the character catalog. Each call
// goes to that subsystem's single instance when the build and the scene have one; otherwise it does
// nothing and says so once on the log (scenes and tests made only of the level).
#include <optional>

class ControlPlayer;

namespace runpeers {

// The results fill: `st` null for the progress reached, "PreVictory" for a win.
void loadPersenFill(const char* st);
void preGameOver();
void onOffFog();
void showCanvasReplay(int id, bool check);
void gameOver();
void slowNoAudio(float timeSlow, float timescale);
// Characters in the runner's catalog, and the Target_Song of one (nullopt when unknown).
int characterCount(const ControlPlayer* player);
std::optional<int> targetSong(const ControlPlayer* player, int index);

}  // namespace runpeers
