#pragma once
// What a run of the gameplay scene needs besides the scene itself: every component type registered
// (engine and game), and the music player that in the full game comes with the boot scene.
#include <string>

// Registers the engine's and the game's component types (safe to call more than once).
void registerRunComponents();
// Makes the music player with the song catalog in the current world, kept across scene loads.
// False with `why` set when the catalog cannot be read.
bool makeSoundManager(std::string& why);
// True while the in-game interface shows a run's results (the replay panel or the free-song tutorial).
bool runResultsShown();
