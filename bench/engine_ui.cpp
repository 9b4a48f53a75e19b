// The UI's per-frame cost on a menu-sized screen: a scroll list of song rows (each a background, a
// disc, two buttons, three texts and three stars) plus a HUD, laid out, routed and turned into a draw
// list every frame; the gameplay HUD in frames that are drawn and in frames nobody draws (headless);
// text rasterisation on a change; hit testing; input frames.
#include <stdlib.h>

#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"

namespace {

using namespace sb;

RectTransform& element(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
    GameObject& go = world().create(name, &parent.transform());
    auto& rt = go.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.pivot = pivot;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

Text& text(GameObject& parent, const std::string& s, Vec2 pos, int size) {
    auto& rt = element(parent, "text", {0, 0.5f}, {0, 0.5f}, pos, {400, 60});
    auto& t = rt.gameObject().addComponent<Text>();
    t.text = s;
    t.fontSize = size;
    return t;
}

struct Menu {
    ScrollRect* scroll = nullptr;
    Text* score = nullptr;
};

// The song list of the menu: `rows` rows of 235 units in a 1080 x 1920 canvas.
Menu buildMenu(int rows) {
    Menu m;
    GameObject& root = world().create("Canvas");
    root.addComponent<Canvas>();
    auto& view = element(root, "scroll", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -100}, {1080, 1500});
    view.gameObject().addComponent<Image>();
    view.gameObject().addComponent<RectMask2D>();
    m.scroll = &view.gameObject().addComponent<ScrollRect>();
    auto& content = element(view.gameObject(), "content", {0.5f, 1}, {0.5f, 1}, {0, 0}, {1080, 235.f * rows + 1110});
    m.scroll->content = &content;
    for (int i = 0; i < rows; ++i) {
        auto& row = element(content.gameObject(), "row", {0.5f, 1}, {0.5f, 1}, {0, -235.f * i}, {1040, 220});
        row.gameObject().addComponent<Image>();
        row.gameObject().addComponent<Button>();
        auto& disc = element(row.gameObject(), "disc", {0, 0.5f}, {0.5f, 0.5f}, {110, 0}, {180, 180});
        disc.gameObject().addComponent<Image>();
        disc.gameObject().addComponent<Button>();
        auto& play = element(row.gameObject(), "play", {1, 0.5f}, {0.5f, 0.5f}, {-120, 0}, {180, 100});
        play.gameObject().addComponent<Image>();
        play.gameObject().addComponent<Button>();
        text(row.gameObject(), "Song number " + std::to_string(i), {230, 40}, 44);
        text(row.gameObject(), std::to_string(i * 137), {230, -30}, 36);
        text(play.gameObject(), "PLAY", {40, 0}, 36);
        for (int s = 0; s < 3; ++s) {
            auto& star = element(row.gameObject(), "star", {1, 0.5f}, {0.5f, 0.5f}, {-420.f + 50 * s, -60}, {44, 44});
            star.gameObject().addComponent<Image>();
        }
    }
    auto& bar = element(root, "progress", {0.5f, 1}, {0.5f, 1}, {0, -40}, {900, 30});
    auto& fill = bar.gameObject().addComponent<Image>();
    fill.type = ImageType::Filled;
    fill.fillMethod = FillMethod::Horizontal;
    fill.fillAmount = 0.4f;
    m.score = &text(root, "0", {40, 800}, 60);
    return m;
}

void setAssets() {
    if (!getenv("SKYBEAT_DATA_DIR")) setenv("SKYBEAT_DATA_DIR", SKYBEAT_SOURCE_DIR "/assets", 1);
}

// One whole world frame with the menu on screen; the list glides after a fling.
void uiFrame(benchmark::State& state) {
    setAssets();
    WorldScope w;
    input().setScreenSize({1080, 1920});
    buildMenu(static_cast<int>(state.range(0)));
    w->step(1.0 / 60);  // first frame: rasterises every text
    input().play(InputScript().drag(0, {540, 1500}, {540, 900}, 6));
    for (int i = 0; i < 8; ++i) w->step(1.0 / 60);
    for (auto _ : state) {
        w->step(1.0 / 60);
        benchmark::DoNotOptimize(ui().drawList().indices.data());
    }
    state.counters["graphics"] = double(ui().drawList().vertices.size() / 4);
    state.counters["batches"] = double(ui().drawList().batches.size());
}
BENCHMARK(uiFrame)->Arg(12)->Arg(60)->Unit(benchmark::kMicrosecond);

// The HUD score text changing every frame, each frame drawn: one rasterisation per frame.
void textChange(benchmark::State& state) {
    setAssets();
    WorldScope w;
    input().setScreenSize({1080, 1920});
    Menu m = buildMenu(0);
    int score = 0;
    for (auto _ : state) {
        score += 10;
        m.score->setText(std::to_string(score));
        w->step(1.0 / 60);
        benchmark::DoNotOptimize(ui().drawList().indices.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(textChange)->Unit(benchmark::kMicrosecond);

// A gameplay-like HUD (score and coin texts, a progress fill, a pause button, six hidden letters)
// while a finger steers below it: arg 1 draws every frame, arg 0 draws none (a headless run).
void hudFrame(benchmark::State& state) {
    setAssets();
    WorldScope w;
    input().setScreenSize({540, 960});
    GameObject& root = world().create("Canvas");
    root.addComponent<Canvas>().matchWidthOrHeight = 0.5f;
    auto& hud = element(root, "HUD", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    Text& score = text(hud.gameObject(), "0", {40, 860}, 90);
    text(hud.gameObject(), "12", {700, 860}, 60);
    auto& bar = element(hud.gameObject(), "progress", {0.5f, 1}, {0.5f, 1}, {0, -60}, {800, 30});
    bar.gameObject().addComponent<Image>();
    auto& fill = element(bar.gameObject(), "fill", {0, 0}, {0, 0}, {0, 0}, {800, 30});
    Image& fillImage = fill.gameObject().addComponent<Image>();
    fillImage.type = ImageType::Filled;
    fillImage.fillMethod = FillMethod::Horizontal;
    auto& pause = element(hud.gameObject(), "pause", {1, 1}, {1, 1}, {-30, -30}, {120, 120});
    pause.gameObject().addComponent<Image>();
    pause.gameObject().addComponent<Button>();
    for (int i = 0; i < 6; ++i) text(hud.gameObject(), std::string(1, char('A' + i)), {100.f + 60 * i, 600}, 60).gameObject().setActive(false);
    const bool drawn = state.range(0) != 0;
    InputScript steer;
    steer.down(0, {270, 800});
    for (int f = 1; f < 100000; ++f) steer.move(f, {270 + 100 * std::sin(f * 0.05f), 800});
    input().play(steer);
    w->step(1.0 / 60);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        if (frame % 20 == 0) score.setText(std::to_string(frame / 20 * 10));  // a landing every third of a second
        fillImage.setFillAmount(float(frame % 6000) / 6000.f);
        w->step(1.0 / 60);
        if (drawn) benchmark::DoNotOptimize(ui().drawList().indices.data());
    }
    state.counters["layouts/frame"] = double(ui().layoutCount()) / double(frame + 1);
    state.counters["draw lists/frame"] = double(ui().drawListBuilds()) / double(frame + 1);
}
BENCHMARK(hudFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void raycast(benchmark::State& state) {
    setAssets();
    WorldScope w;
    input().setScreenSize({1080, 1920});
    buildMenu(60);
    w->step(1.0 / 60);
    float y = 0;
    for (auto _ : state) {
        y = y > 1900 ? 0 : y + 37;
        benchmark::DoNotOptimize(ui().raycast({540, y}));
    }
}
BENCHMARK(raycast)->Unit(benchmark::kNanosecond);

// Input frames, recorded: a finger moving, a second finger tapping, a key pressed every fourth frame.
void inputFrames(benchmark::State& state) {
    WorldScope w;
    Input& in = input();
    in.startRecording();
    float x = 0;
    int frame = 0;
    in.contactDown(1, {0, 0});
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) in.contactMove(1, {x += 1, 100});
        in.contactDown(2, {5, 5});
        in.contactUp(2, {5, 5});
        if (++frame % 4 == 0) {
            in.keyDown(Key::P);
            in.keyUp(Key::P);
        }
        in.beginFrame();
        benchmark::DoNotOptimize(in.frame());
    }
    state.counters["recorded lines"] = double(in.recorder()->script().events().size());
}
BENCHMARK(inputFrames)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
