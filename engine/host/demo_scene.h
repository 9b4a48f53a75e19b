#pragma once
// The engine demo scene, built in code (until the game's scenes exist): a camera on the main-camera tag
// looking down +z with a height fog, a sun, a ground, two rows of boxes receding along +z, and a cube
// sliding left and right through a trigger gate (it flashes and the gate puffs particles each time it
// enters). Engine code only; it knows nothing of the game.
#include "engine/core/math.h"

namespace sb {

class GameObject;

// Registers the demo under scene `index` in the current world.
void registerDemoScene(int index);
// Builds the demo's objects into the scene being built (or the active scene).
void buildDemoScene();

// Layout the tests and benchmarks read back.
struct DemoLayout {
    static constexpr int kBoxesPerRow = 14;
    static constexpr float kRowX = 2.5f;      // rows at x = -2.5 and +2.5
    static constexpr float kFirstZ = 4.f;     // box centres at z = 4, 10, 16, ...
    static constexpr float kSpacingZ = 6.f;
    static constexpr float kBoxHeight = 3.f;  // boxes stand on y = 0
    static Vec3 boxCentre(int row, int i) {
        return {row == 0 ? -kRowX : kRowX, kBoxHeight * 0.5f, kFirstZ + kSpacingZ * static_cast<float>(i)};
    }
    static Color boxColor() { return {0.95f, 0.55f, 0.2f, 1.f}; }
    static Color fogColor() { return Color::fromBytes(126, 207, 255); }
};

}  // namespace sb
