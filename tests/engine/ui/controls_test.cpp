/*
 * Drives a slider, a scroll view and scripted button presses with synthetic pointer input, then
 * checks the values, positions and clicks that come out. The widgets sit at known screen
 * positions, so an expected result follows from the pointer's pixels by arithmetic. Scripts give a
 * frame number with each event: play() runs a script, while input().play() only queues it for the
 * step() calls that follow. Results are read from the widget itself and from what reached a
 * receiver component or a listener.
 */
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

struct VolumeReceiver : ComponentOf<VolumeReceiver> {
    static constexpr const char* kTypeName = "VolumeReceiver";
    std::vector<float> values;
    void operations(Operations& ops) override {
        ops.addFloat("changeMusic", [this](float v) { values.push_back(v); });
    }
};

RectTransform& stretchChild(GameObject& parent, const std::string& name) {
    auto& rt = world().create(name, &parent.transform()).addComponent<RectTransform>();
    rt.stretch();
    return rt;
}

class SliderTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        receiver = &w->create("setting").addComponent<VolumeReceiver>();
        Image& bg = box("slider", {500, 1000}, {400, 40});  // screen x 300..700
        slider = &bg.gameObject().addComponent<Slider>();
        auto& fillArea = stretchChild(bg.gameObject(), "Fill Area");
        fill = &stretchChild(fillArea.gameObject(), "Fill");
        fill->gameObject().addComponent<Image>();
        auto& handleArea = stretchChild(bg.gameObject(), "Handle Slide Area");
        handle = &stretchChild(handleArea.gameObject(), "Handle");
        handle->sizeDelta = {20, 0};
        handle->gameObject().addComponent<Image>();
        slider->fillRect = fill;
        slider->handleRect = handle;
        UiCall call;
        call.target = &receiver->gameObject();
        call.operation = "changeMusic";
        // Passes on the slider's own new value rather than an argument stored in the call.
        call.mode = "dynamic";
        slider->onValueChanged.calls.push_back(call);
        step();
    }
    VolumeReceiver* receiver = nullptr;
    Slider* slider = nullptr;
    RectTransform* fill = nullptr;
    RectTransform* handle = nullptr;
};

TEST_F(SliderTest, PressAndDragSetTheValue) {
    // 400 gives (400 - 300) / 400 = 0.25 and 600 gives 0.75; 900 would be 1.5 and is cut to 1. The
    // change in y has no effect, and the release adds no fourth value.
    play(InputScript().down(0, {400, 1000}).move(2, {600, 1010}).move(3, {900, 1010}).up(4));
    EXPECT_FLOAT_EQ(slider->value, 1.f);  // dragging past the end stops at the end
    EXPECT_EQ(receiver->values, (std::vector<float>{0.25f, 0.75f, 1.f}));

    play(InputScript().drag(0, {700, 1000}, {600, 1000}, 1));
    EXPECT_FLOAT_EQ(slider->value, 0.75f);
    EXPECT_FLOAT_EQ(fill->anchorMax.x, 0.75f);
    EXPECT_FLOAT_EQ(handle->anchorMin.x, 0.75f);
    EXPECT_NEAR(handle->localToScreenPoint(handle->rect().center()).x, 600.f, 1e-3f);

    // Pressing the handle off its centre keeps the offset: no jump, then a relative move.
    receiver->values.clear();
    // The handle is 20 wide and covers 590..610, so 605 grabs it 5 right of its centre. At 645 the
    // centre is at 640, and (640 - 300) / 400 = 0.85; without the offset it would be 0.8625. The
    // press alone sends nothing, hence one value.
    play(InputScript().down(0, {605, 1000}).move(1, {645, 1000}).up(2));
    EXPECT_NEAR(slider->value, 0.85f, 1e-5f);
    EXPECT_EQ(receiver->values.size(), 1u);
}

TEST_F(SliderTest, WholeNumbersInteractableAndCodeChanges) {
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    // 132 / 400 of the range 0..10 is 3.3, which rounds to 3.
    play(InputScript().tap(0, {432, 1000}));
    EXPECT_EQ(slider->value, 3.f);

    slider->interactable = false;
    play(InputScript().tap(0, {600, 1000}));
    EXPECT_EQ(slider->value, 3.f);

    receiver->values.clear();
    // Setting the current value again sends nothing, and 8 is stored silently. 42 becomes 10,
    // which differs from 8, so it is the one value sent. Code may change the slider even while
    // interactable is false.
    slider->setValue(3);
    slider->setValueWithoutNotify(8);
    slider->setValue(42);  // clamped
    EXPECT_EQ(receiver->values, (std::vector<float>{10.f}));
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1.f);
}

class ScrollTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().dragThreshold = 5;  // below the 10-pixel steps of the scripted drags
        Image& viewImage = box("view", {500, 1000}, {400, 400});  // screen 300..700 x 800..1200
        view = &viewImage.gameObject();
        view->addComponent<RectMask2D>();
        scroll = &view->addComponent<ScrollRect>();
        // Anchor and pivot are both the top middle, so anchoredPosition.y is 0 at the top of the
        // list and grows as it scrolls down, up to 1200 - 400 = 800.
        content = &element("content", {0.5f, 1}, {0.5f, 1}, {0, 0}, {400, 1200}, view);
        scroll->content = content;
        for (int i = 0; i < 12; ++i) {
            // Row i starts 100 * i below the content's top: unscrolled, row 3 covers screen y
            // 1100..1200.
            auto& row = element("row" + std::to_string(i), {0.5f, 1}, {0.5f, 1}, {0, -100.f * i}, {400, 100},
                                &content->gameObject());
            row.gameObject().addComponent<Image>();
            row.gameObject().addComponent<Button>().onClick.addListener([this, i] { clicked.push_back(i); });
        }
        step();
    }
    float y() const { return content->anchoredPosition.y; }
    GameObject* view = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    std::vector<int> clicked;
};

TEST_F(ScrollTest, DragMovesTheContentAndClampsIt) {
    scroll->movementType = MovementType::Clamped;
    scroll->inertia = false;
    // 10 pixels per frame up from row 3; the content follows from where the drag started (the first move).
    play(InputScript().drag(0, {500, 1150}, {500, 850}, 30));
    // 30 moves of 10 pixels: the first only starts the drag, and the other 29 scroll by 290.
    EXPECT_FLOAT_EQ(y(), 290.f);
    EXPECT_TRUE(clicked.empty());  // the drag took the press from the row

    // 50 below the view's top plus 290 scrolled is 340, inside row 3's 300..400.
    play(InputScript().tap(0, {500, 850}));
    EXPECT_EQ(clicked, (std::vector<int>{3}));  // scrolled by 290: row 3 is near the top now

    play(InputScript().drag(0, {500, 1150}, {500, 150}, 100));
    EXPECT_FLOAT_EQ(y(), 800.f);  // content 1200 high in a 400 view
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.f);
    // Each drag scrolls back 37 * 10 = 370. Two make only 740 of the 800, so it takes the third to
    // reach the top.
    play(InputScript().drag(0, {500, 810}, {500, 1190}, 38).drag(40, {500, 810}, {500, 1190}, 38)
             .drag(80, {500, 810}, {500, 1190}, 38));
    EXPECT_FLOAT_EQ(y(), 0.f);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.f);

    scroll->setVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(y(), 400.f);
    // A press outside the view does nothing to it.
    play(InputScript().drag(0, {900, 1150}, {900, 850}, 30));
    EXPECT_FLOAT_EQ(y(), 400.f);
}

TEST_F(ScrollTest, InertiaGlidesAfterReleaseAndStaysInBounds) {
    scroll->movementType = MovementType::Clamped;
    // Released near 150, since the first of the four moves only starts the drag; that leaves room
    // to glide before the limit of 800.
    play(InputScript().drag(0, {500, 1190}, {500, 990}, 4));  // fast: 50 pixels per frame
    const float released = y();
    EXPECT_GT(scroll->velocity.y, 1000.f);
    step(10);
    EXPECT_GT(y(), released + 50);
    step(600);
    EXPECT_EQ(scroll->velocity, Vec2(0, 0));
    EXPECT_LE(y(), 800.f);
    EXPECT_GT(y(), released);

    // A press stops a glide at once.
    scroll->setVerticalNormalizedPosition(1);
    play(InputScript().drag(0, {500, 1190}, {500, 990}, 4));
    input().play(InputScript().down(0, {500, 1000}));
    step();
    EXPECT_EQ(scroll->velocity, Vec2(0, 0));
    const float held = y();
    step(5);
    EXPECT_FLOAT_EQ(y(), held);
}

TEST_F(ScrollTest, ElasticPullsPastTheEdgeAndSpringsBack) {
    scroll->movementType = MovementType::Elastic;
    // The move to 830 starts the drag and the move to 1030 pulls 200 further. Following the finger
    // one to one would give -200, so the bounds below ask for only a part of that.
    input().play(InputScript().down(0, {500, 810}).move(1, {500, 830}).move(2, {500, 1030}));
    step(3);
    EXPECT_LT(y(), -10.f);    // pulled down past the top...
    EXPECT_GT(y(), -200.f);   // ...with resistance
    input().play(InputScript().up(0));
    step(120);
    EXPECT_NEAR(y(), 0.f, 0.5f);
}

}  // namespace
}  // namespace sb::test

namespace sb::test {
namespace {

struct ClickCounter : ComponentOf<ClickCounter> {
    static constexpr const char* kTypeName = "ClickCounter";
    int clicks = 0;
};

class ScriptedPressTest : public UiFixture {};

// The script names its buttons by path instead of by position. BtnLater is active from the start
// and could be clicked at once, so zero clicks after five frames shows that its press is held back
// by the one before it.
TEST_F(ScriptedPressTest, APressWaitsForItsButtonAndKeepsTheScriptsOrder) {
    Image& panel = box("Panel", {500, 1000}, {600, 600});
    Image& ok = box("BtnOk", {500, 1000}, {200, 100}, &panel.gameObject());
    Image& later = box("BtnLater", {500, 800}, {200, 100}, &panel.gameObject());
    auto& counter = w->create("counter").addComponent<ClickCounter>();
    int order = 0, okAt = 0, laterAt = 0;
    ok.gameObject().addComponent<Button>().onClick.addListener([&] { okAt = ++order; ++counter.clicks; });
    later.gameObject().addComponent<Button>().onClick.addListener([&] { laterAt = ++order; ++counter.clicks; });
    ok.gameObject().setActive(false);  // the dialog is not open yet
    const std::string root = panel.gameObject().transform().parent()->gameObject().name;
    input().play(InputScript::parse("press " + root + "/Panel/BtnOk\npress " + root + "/Panel/BtnLater\n"));
    step(5);
    EXPECT_EQ(counter.clicks, 0) << "BtnLater waits behind the inactive BtnOk";
    EXPECT_FALSE(input().scriptFinished());
    ok.gameObject().setActive(true);
    step(3);
    EXPECT_EQ(counter.clicks, 2);
    EXPECT_EQ(okAt, 1);
    EXPECT_EQ(laterAt, 2);
    EXPECT_TRUE(input().scriptFinished());
    EXPECT_EQ(findByPath(*w, root + "/Panel/BtnLater"), &later.gameObject());
    EXPECT_EQ(findByPath(*w, root + "/Panel/Nothing"), nullptr);
}

}  // namespace
}  // namespace sb::test
