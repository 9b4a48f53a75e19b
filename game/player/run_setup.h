#pragma once
// What a run of the gameplay scene needs besides the scene itself: every component type registered
// (engine and game), and the music player that in the full game comes with the boot scene.
#include <string>

// Registers the engine's and the game's component types (safe to call more than once).
void registerRunComponents();
// Makes the music player of the boot scene (prefabs/sound_manager.json) in the current world, kept
// across scene loads, for runs that start without the boot scene. False with `why` set when it or its
// song catalog cannot be read.
bool makeSoundManager(std::string& why);
// True while the in-game interface shows a run's results (the replay panel or the free-song tutorial).
bool runResultsShown();
