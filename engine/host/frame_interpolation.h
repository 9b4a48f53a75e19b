#pragma once
// Poses shown between two fixed updates. The window loop simulates up to one step ahead of real time,
// so the picture of "now" lies between the pose before the last update and the pose after it: every
// object whose local pose changed between the two is shown blended at the frame's fraction of the way
// (positions and scales linearly, rotations by slerp), then put back bit for bit before the next
// update, so gameplay never sees a blended pose. Objects made or woken during the last update, and
// moves longer than `maxJump` in one update (a teleport: a reset to a checkpoint, a pooled piece
// placed), are shown where they are.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace sb {

class World;
class GameObject;
struct Lifetime;

class FrameInterpolator {
public:
    explicit FrameInterpolator(World& world) : world_(world) {}

    // The pose before the last update of a loop (call just before it)...
    void capturePrevious();
    // ...and after it.
    void captureCurrent();
    // Blends the moved objects at `alpha` (0: previous pose, 1: current pose; 1 and above do nothing).
    // Returns how many objects were moved. `restore()` must follow before the world steps again.
    int apply(float alpha);
    void restore();

    float maxJump = 2.0f;  // local units in one update

private:
    struct Pose {
        std::shared_ptr<Lifetime> life;  // held so a freed object's address can't be mistaken for a new one
        GameObject* object = nullptr;
        Vec3 position{0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1};
        std::uint64_t changes = 0;  // the transform's change count when the pose was read
    };
    void capture(std::vector<Pose>& into) const;
    const Pose* previousOf(std::size_t index, const Pose& now);

    World& world_;
    std::vector<Pose> previous_, current_;
    std::unordered_map<const Lifetime*, std::size_t> previousIndex_;  // built only when order differs
    bool indexBuilt_ = false;
    bool currentFresh_ = false;  // current_ still matches the world (nothing stepped since)
    std::vector<const Pose*> applied_;
};

}  // namespace sb
