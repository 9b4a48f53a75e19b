#pragma once
// One offscreen display of W x H shared by a test suite, a fresh world per test, and a camera maker.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/display.h"
#include "engine/render/render.h"

namespace sb {

template <int W, int H>
class OffscreenRender : public ::testing::Test {
protected:
    static constexpr int kW = W, kH = H;
    static void SetUpTestSuite() {
        DisplayOptions o;
        o.width = W;
        o.height = H;
        o.offscreen = true;
        display_ = Display::open(o).release();
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override { input().setScreenSize({W, H}); }

    Texture frame() {
        display_->render(*w);
        return display_->capture();
    }
    Camera& camera(const Vec3& pos, const Vec3& euler = {0, 0, 0}) {
        auto& go = w->create("Main Camera");
        go.tag = "MainCamera";
        go.transform().setPosition(pos);
        go.transform().setEulerAngles(euler);
        auto& c = go.addComponent<Camera>();
        c.backgroundColor = {0, 0, 0, 1};
        return c;
    }

    static inline Display* display_ = nullptr;
    WorldScope w;
};

}  // namespace sb
