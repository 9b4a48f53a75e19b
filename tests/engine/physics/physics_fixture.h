#pragma once
// Shared scaffolding of the physics tests: a fresh world stepped at 1/60 s and a component that writes
// every trigger-enter it hears to a journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/time/clock.h"

namespace sb::test {

struct Recorder : ComponentOf<Recorder> {
    static constexpr const char* kTypeName = "Recorder";
    std::vector<std::string>* journal = nullptr;
    std::function<void(Recorder&, Collider&)> onEnter;
    void onTriggerEnter(Collider& other) override {
        if (journal) journal->push_back(gameObject().name + "<" + other.gameObject().name);
        if (onEnter) onEnter(*this, other);
    }
};

inline std::string numbered(std::string prefix, int i) {
    prefix += std::to_string(i);
    return prefix;
}

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr double kStep = 1.0 / 60.0;

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) w->step(kStep);
    }

    template <class C = BoxCollider>
    C& addCollider(GameObject& go, bool trigger) {
        auto& c = go.addComponent<C>();
        c.isTrigger = trigger;
        return c;
    }

    // A box with a journal; `size` is the full size.
    GameObject& box(const std::string& name, Vec3 position, Vec3 size, bool trigger, const std::string& tag = "Untagged",
                    int layer = 0) {
        auto& go = w->create(name);
        go.tag = tag;
        go.layer = layer;
        go.transform().setPosition(position);
        addCollider(go, trigger).size = size;
        go.addComponent<Recorder>().journal = &journal;
        return go;
    }

    // The runner's setup: a kinematic rigid body and a trigger box.
    GameObject& runner(Vec3 position, Vec3 size = Vec3(0.3f), const std::string& name = "Runner") {
        auto& go = box(name, position, size, true, "Player");
        go.addComponent<Rigidbody>().isKinematic = true;
        return go;
    }

    int count(const std::string& entry) const {
        return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
    }

    Physics& phys() { return w->ext<Physics>(); }

    WorldScope w;
    std::vector<std::string> journal;
};

}  // namespace sb::test
