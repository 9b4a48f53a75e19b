#pragma once
// Registers every game component type under the name scene files use. Called once at start-up.
void registerGameComponents();
