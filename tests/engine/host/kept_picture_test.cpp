// The window draws a frame only when it would look different from the one on screen: a screen where
// nothing moves is drawn once and kept, anything the picture is made of that changes is drawn.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/render/camera.h"
#include "engine/render/display.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace sb {
namespace {

// A camera looking at a textured cube, a plain sprite, a particle system that emits nothing by
// itself, a light, and a canvas with an image and a text.
struct StillScene {
    Camera* camera;
    MeshRenderer* cube;
    std::shared_ptr<Texture> texture;
    SpriteRenderer* sprite;
    ParticleSystem* particles;
    Light* light;
    Image* image;
    Text* text;

    explicit StillScene(World& w) {
        GameObject& cam = w.create("Camera");
        cam.transform().setPosition({0, 0, -6});
        camera = &cam.addComponent<Camera>();
        GameObject& box = w.create("Cube");
        box.transform().setEulerAngles({20, 30, 0});
        cube = &box.addComponent<MeshRenderer>();
        texture = Texture::create(4, 4, {0.8f, 0.6f, 0.2f, 1});
        cube->material().mainTexture.ptr = texture;
        GameObject& quad = w.create("Sprite");
        quad.transform().setPosition({1.5f, 1, 0});
        sprite = &quad.addComponent<SpriteRenderer>();
        GameObject& puff = w.create("Puff");
        particles = &puff.addComponent<ParticleSystem>();
        particles->playOnAwake = false;
        particles->emissionRate = 0;
        particles->startSpeed = {0, 0};
        particles->startLifetime = {100, 100};
        light = &w.create("Sun").addComponent<Light>();
        GameObject& canvasObject = w.create("Canvas");
        canvasObject.addComponent<Canvas>().referenceResolution = {90, 160};
        canvasObject.addComponent<RectTransform>();
        image = &element(w, canvasObject, "Panel", {20, 20}).addComponent<Image>();
        text = &element(w, canvasObject, "Label", {45, 120}).addComponent<Text>();
        text->text = "still";
        text->fontSize = 12;
    }

    static GameObject& element(World& w, GameObject& canvas, const std::string& name, Vec2 at) {
        GameObject& go = w.create(name, &canvas.transform());
        auto& rt = go.addComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = {0, 0};
        rt.anchoredPosition = at;
        rt.sizeDelta = {40, 20};
        return go;
    }
};

// Runs `turns` turns of the window loop on a scripted 60 Hz clock; `onTurn(k)` runs after the
// updates of turn k (1, 2, ...), before its frame is drawn or kept.
std::unique_ptr<WindowHost> runTurns(int turns, const std::function<void(int)>& onTurn) {
    auto t = std::make_shared<double>(0);
    auto turn = std::make_shared<int>(0);
    WindowOptions o;
    o.offscreen = true;
    o.width = 90;
    o.height = 160;
    o.maxFrames = turns;
    o.now = [t] { return *t += 1.0 / 60; };
    o.quitWhen = [turn, onTurn] {
        onTurn(++*turn);
        return false;
    };
    auto host = std::make_unique<WindowHost>(o);
    EXPECT_EQ(host->run(), 0);
    return host;
}

TEST(KeptPicture, AStillScreenIsDrawnOnceAndKeptAsItWouldBeDrawn) {
    WorldScope w;
    StillScene scene(*w);
    const auto host = runTurns(30, [](int) {});
    EXPECT_EQ(host->framesRendered(), 30);
    EXPECT_EQ(host->framesDrawn(), 1);
    // What is kept on screen is what drawing the world now gives.
    Display& d = *host->display();
    const Texture kept = d.capture();
    d.render(*w);
    const Texture fresh = d.capture();
    EXPECT_EQ(kept.rgba, fresh.rgba);
}

TEST(KeptPicture, AMovingScreenIsDrawnEveryFrame) {
    WorldScope w;
    StillScene scene(*w);
    const auto host = runTurns(30, [&](int k) { scene.cube->transform().setEulerAngles({20, 30.f + k, 0}); });
    EXPECT_EQ(host->framesRendered(), 30);
    EXPECT_EQ(host->framesDrawn(), 30);
}

TEST(KeptPicture, EveryChangeToWhatThePictureIsMadeOfIsDrawn) {
    struct Case {
        const char* what;
        std::function<void(StillScene&)> change;
    };
    const Case cases[] = {
        {"the cube moves", [](StillScene& s) { s.cube->transform().setPosition({0.1f, 0, 0}); }},
        {"the cube's tint", [](StillScene& s) { s.cube->color = {1, 0, 0, 1}; }},
        {"its material's colour", [](StillScene& s) { s.cube->material().color = {0, 1, 0, 1}; }},
        {"its texture's pixels",
         [](StillScene& s) {
             s.texture->setPixel(1, 1, {0, 0, 1, 1});
             s.texture->touch();
         }},
        {"the cube hidden", [](StillScene& s) { s.cube->gameObject().setActive(false); }},
        {"the sprite's colour", [](StillScene& s) { s.sprite->color = {0, 0, 0, 1}; }},
        {"the sprite moved behind the scene", [](StillScene& s) { s.sprite->background = true; }},
        {"a particle emitted", [](StillScene& s) { s.particles->emit(1); }},
        {"the camera's background", [](StillScene& s) { s.camera->backgroundColor = {1, 1, 1, 1}; }},
        {"the camera's field of view", [](StillScene& s) { s.camera->fieldOfView = 50; }},
        {"the light's intensity", [](StillScene& s) { s.light->intensity = 0.2f; }},
        {"the ambient light", [](StillScene&) { RenderWorld::current().lighting.ambientSky = {0, 0, 0, 1}; }},
        {"the UI image's alpha", [](StillScene& s) { s.image->color.a = 0.5f; }},
        {"the UI image disabled", [](StillScene& s) { s.image->setEnabled(false); }},
        {"the UI text", [](StillScene& s) { s.text->text = "moved"; }},
        {"a UI element moves",
         [](StillScene& s) { s.image->gameObject().getComponent<RectTransform>()->anchoredPosition.x += 3; }},
        {"a window event",
         [](StillScene&) {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             SDL_PushEvent(&e);
         }},
    };
    for (const Case& c : cases) {
        WorldScope w;
        StillScene scene(*w);
        const auto host = runTurns(20, [&](int k) {
            if (k == 10) c.change(scene);
        });
        // The first frame, and the one that shows the change (for a window event the next turn's,
        // when the loop reads it).
        EXPECT_EQ(host->framesDrawn(), 2) << c.what;
        EXPECT_EQ(host->framesRendered(), 20) << c.what;
    }
}

// A UI panel over the whole screen at full alpha hides what is under it: changes there are not drawn,
// changes above it are, and one that lets anything through hides nothing.
TEST(KeptPicture, AnOpaquePanelOverTheScreenHidesWhatIsUnderIt) {
    struct Case {
        const char* what;
        float alpha;
        bool textured;        // an opaque texture on the panel
        bool translucentPixel;  // one pixel of that texture lets the scene through
        bool changeAbove;     // the text drawn over the panel changes (else the spinning cube under it)
        std::int64_t drawn;   // of 20 frames
    } cases[] = {
        {"untextured panel, cube spins under it", 1, false, false, false, 1},
        {"opaque textured panel", 1, true, false, false, 1},
        {"texture with a translucent pixel", 1, true, true, false, 20},
        {"panel at 99 % alpha", 0.99f, false, false, false, 20},
        {"text over the panel changes", 1, false, false, true, 20},
    };
    for (const Case& c : cases) {
        WorldScope w;
        StillScene scene(*w);
        GameObject& canvas = scene.image->gameObject().transform().parent()->gameObject();
        GameObject& panel = w->create("Cover", &canvas.transform());
        auto& rt = panel.addComponent<RectTransform>();
        rt.anchorMin = {0, 0};
        rt.anchorMax = {1, 1};
        rt.sizeDelta = {0, 0};
        Image& img = panel.addComponent<Image>();
        img.color.a = c.alpha;
        if (c.textured) {
            auto t = Texture::create(8, 8, {0.2f, 0.3f, 0.4f, 1});
            if (c.translucentPixel) t->setPixel(3, 3, {0.2f, 0.3f, 0.4f, 0.5f});
            img.sprite.ptr = Sprite::of(t);
        }
        scene.text->gameObject().transform().setParent(&panel.transform());  // drawn over the panel
        const auto host = runTurns(20, [&](int k) {
            if (c.changeAbove) scene.text->text = "frame " + std::to_string(k);
            else scene.cube->transform().setEulerAngles({20, 30.f + k, 0});
        });
        EXPECT_EQ(host->framesDrawn(), c.drawn) << c.what;
        // The picture kept is the one drawing the world now gives, the cube turned under the panel.
        Display& d = *host->display();
        const Texture kept = d.capture();
        d.render(*w);
        EXPECT_EQ(kept.rgba, d.capture().rgba) << c.what;
    }
}

TEST(KeptPicture, DrawingEveryFrameCanBeAsked) {
    WorldScope w;
    StillScene scene(*w);
    double t = 0;
    WindowOptions o;
    o.offscreen = true;
    o.width = 90;
    o.height = 160;
    o.maxFrames = 10;
    o.skipUnchanged = false;
    o.now = [&] { return t += 1.0 / 60; };
    WindowHost host(o);
    ASSERT_EQ(host.run(), 0);
    EXPECT_EQ(host.framesDrawn(), 10);
}

}  // namespace
}  // namespace sb
