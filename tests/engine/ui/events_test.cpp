/*
 * Checks how pointer input reaches UI objects: which graphic a point hits, and when a press
 * becomes a click, a tint or a call on a game component. The button tests go from a scripted press
 * through onClick to operations looked up by name on a target object. The hit tests mostly ask
 * raycast() directly; it reads laid-out state, so they run step() or layout() after a change and
 * before asking again. Scripts number their events by frame, so the count given to step() decides
 * which event has just been handled.
 */
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/ui_fixture.h"

namespace sb::test {
namespace {

// The game side of a button: operations called by name.
struct Receiver : ComponentOf<Receiver> {
    static constexpr const char* kTypeName = "Receiver";
    std::vector<std::string> calls;
    void operations(Operations& ops) override {
        ops.add("btnPauseGameClick", [this] { calls.push_back("pause"); });
        ops.addInt("showCanvasReplay", [this](int id) { calls.push_back("replay " + std::to_string(id)); });
    }
};

class ButtonTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        receiver = &w->create("ui").addComponent<Receiver>();
        image = &box("pause", {500, 1000}, {200, 100});  // screen x 400..600, y 950..1050
        button = &image->gameObject().addComponent<Button>();
        // Names neither a component nor a mode: the operation is then looked for among the
        // target's components and run without an argument.
        UiCall call;
        call.target = &receiver->gameObject();
        call.operation = "btnPauseGameClick";
        button->onClick.calls.push_back(call);
    }
    Receiver* receiver = nullptr;
    Image* image = nullptr;
    Button* button = nullptr;
};

TEST_F(ButtonTest, ClickIsPressAndReleaseInside) {
    struct Case {
        const char* label;
        InputScript script;
        int clicks;
    };
    // in2 is just 10 pixels inside two of the button's edges, and out is 150 below its lower edge.
    const Vec2 in{500, 1000}, in2{590, 960}, out{500, 1200};
    const Case cases[] = {
        {"tap inside", InputScript().tap(0, in), 1},
        {"press inside, release elsewhere inside", InputScript().down(0, in).move(2, in2).up(3), 1},
        {"press inside, release outside", InputScript().down(0, in).move(2, out).up(3), 0},
        {"press inside, out and back in", InputScript().down(0, in).move(1, out).move(2, in2).up(3), 1},
        {"press outside, release inside", InputScript().down(0, out).move(2, in).up(3), 0},
        {"held, never released", InputScript().down(0, in), 0},
    };
    for (const auto& c : cases) {
        receiver->calls.clear();
        play(c.script);
        // A case that leaves the finger down is ended here, off the button, so that it adds no
        // click and the pointer is free afterwards.
        if (input().pointerHeld()) play(InputScript().up(0, out));
        EXPECT_EQ(receiver->calls.size(), std::size_t(c.clicks)) << c.label;
    }
}

TEST_F(ButtonTest, NotInteractableButtonsDoNotClick) {
    button->interactable = false;
    play(InputScript().tap(0, {500, 1000}));
    EXPECT_TRUE(receiver->calls.empty());

    button->interactable = true;
    auto& group = w->create("group", &canvasObject->transform()).addComponent<CanvasGroup>();
    image->transform().setParent(&group.transform(), false);
    group.interactable = false;
    play(InputScript().tap(0, {500, 1000}));
    EXPECT_TRUE(receiver->calls.empty());

    group.interactable = true;
    button->setEnabled(false);
    play(InputScript().tap(0, {500, 1000}));
    EXPECT_TRUE(receiver->calls.empty());

    button->setEnabled(true);
    // The same tap clicks once nothing blocks it, which shows that the silent taps above were
    // stopped by the flags and did not simply miss the button.
    play(InputScript().tap(0, {500, 1000}));
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"pause"}));
}

TEST_F(ButtonTest, CallsWithArgumentsListenersAndBadCalls) {
    UiCall withInt;
    withInt.target = &receiver->gameObject();
    withInt.component = "Receiver";
    withInt.operation = "showCanvasReplay";
    withInt.mode = "int";
    withInt.intArgument = 3;
    button->onClick.calls.push_back(withInt);
    UiCall missing;
    missing.target = &receiver->gameObject();
    missing.operation = "noSuchOperation";
    button->onClick.calls.push_back(missing);
    int heard = 0;
    button->onClick.addListener([&] {
        // Counts before it throws, so heard reaches 2 only when the second listener runs too.
        ++heard;
        throw std::runtime_error("listener failed");
    });
    button->onClick.addListener([&] { ++heard; });

    log::Capture capture;
    play(InputScript().tap(0, {500, 1000}));
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"pause", "replay 3"}));
    EXPECT_EQ(heard, 2);  // a failing listener does not stop the next
    EXPECT_TRUE(capture.containsAt(log::Level::Error, "no component of 'ui' has the operation 'noSuchOperation'"));
    EXPECT_TRUE(capture.containsAt(log::Level::Error, "listener failed"));

    // A copy keeps its calls but not the code's listeners.
    GameObject& copy = w->instantiate(button->gameObject(), &canvasObject->transform());
    // One call from SetUp plus the two added here, even the one whose operation does not exist.
    EXPECT_EQ(copy.getComponent<Button>()->onClick.calls.size(), 3u);
    EXPECT_EQ(copy.getComponent<Button>()->onClick.listenerCount(), 0u);
}

TEST_F(ButtonTest, PressedAndDisabledTints) {
    auto tintNow = [&] {
        step();
        return ui().drawList().vertices.at(0).color;
    };
    EXPECT_EQ(tintNow(), button->normalColor);
    // Frame 0 presses, 2 leaves, 4 returns and 6 releases. step() runs frame 0, and each step(2)
    // then ends just on the next event: frames 1-2, 3-4 and 5-6. The tint follows the finger while
    // it is held.
    input().play(InputScript().down(0, {500, 1000}).move(2, {500, 1500}).move(4, {510, 1000}).up(6));
    step();
    EXPECT_EQ(ui().drawList().vertices.at(0).color, button->pressedColor);
    step(2);
    EXPECT_EQ(ui().drawList().vertices.at(0).color, button->normalColor);  // finger off the button
    step(2);
    EXPECT_EQ(ui().drawList().vertices.at(0).color, button->pressedColor);
    step(2);
    EXPECT_EQ(tintNow(), button->normalColor);
    button->interactable = false;
    EXPECT_EQ(tintNow(), button->disabledColor);
}

class HitTest : public UiFixture {};

TEST_F(HitTest, TopmostTargetWins) {
    Image& a = box("a", {500, 1000}, {400, 400});
    Image& b = box("b", {200, 200}, {200, 200}, &a.gameObject());  // child of a: drawn after it
    Image& c = box("c", {550, 1050}, {200, 200});                   // later sibling of a: on top
    // 420 is left of c, which starts at x = 450, and 320 is left of b, which starts at 400.
    const Vec2 all{550, 950}, aAndB{420, 1020}, onlyA{320, 820};
    EXPECT_EQ(ui().raycast(all), nullptr);  // nothing laid out yet
    step();
    EXPECT_EQ(ui().raycast(all), &c);
    EXPECT_EQ(ui().raycast(aAndB), &b);
    EXPECT_EQ(ui().raycast(onlyA), &a);
    EXPECT_EQ(ui().raycast({10, 10}), nullptr);

    c.raycastTarget = false;
    ui().layout();
    EXPECT_EQ(ui().raycast(all), &b);
    c.raycastTarget = true;
    // raycastTarget is back on, so the group alone lets the ray through. It stays so for the rest
    // of the test, which leaves c out of the later results.
    c.gameObject().addComponent<CanvasGroup>().blocksRaycasts = false;
    ui().layout();
    EXPECT_EQ(ui().raycast(all), &b);
    b.setEnabled(false);
    ui().layout();
    EXPECT_EQ(ui().raycast(all), &a);
    b.setEnabled(true);
    b.gameObject().setActive(false);
    ui().layout();
    EXPECT_EQ(ui().raycast(all), &a);

    // A canvas sorted above wins whatever the creation order.
    GameObject& top = w->create("top canvas");
    auto& topCanvas = top.addComponent<Canvas>();
    topCanvas.sortingOrder = 1;
    topCanvas.referenceResolution = {1000, 2000};
    Image& overlay = box("overlay", {500, 1000}, {100, 100}, &top);
    // The overlay's canvas has order 1, so 0 here puts the overlay on top and 2 puts it below. The
    // point then goes to a, since b is inactive and c lets rays pass.
    canvas->sortingOrder = 0;
    ui().layout();
    EXPECT_EQ(ui().raycast({500, 1000}), &overlay);
    canvas->sortingOrder = 2;
    ui().layout();
    EXPECT_EQ(ui().raycast({500, 1000}), &a);
}

TEST_F(HitTest, MasksHideClippedChildrenFromThePointer) {
    Image& view = box("view", {500, 1000}, {200, 200});  // screen 400..600, 900..1100
    // Keeps the view itself from answering, so nullptr below can only mean that the row was
    // clipped.
    view.raycastTarget = false;
    view.gameObject().addComponent<RectMask2D>();
    // Its centre is 100 below the view's lower edge, so it covers screen y 1100..1300: the point
    // at 1150 is in the row but outside the mask.
    Image& row = box("row", {100, -100}, {200, 200}, &view.gameObject());  // below the view
    step();
    EXPECT_EQ(ui().raycast({500, 1150}), nullptr);
    row.gameObject().getComponent<RectTransform>()->anchoredPosition = {100, 100};
    ui().layout();
    EXPECT_EQ(ui().raycast({500, 1050}), &row);
}

TEST_F(HitTest, PointerOverUiAndPressesThatStartOnIt) {
    box("panel", {500, 1000}, {200, 200});
    step();
    EXPECT_FALSE(ui().isPointerOverUi());
    // The first press starts on the panel and moves off it; the second starts beside it.
    // pressStartedOnUi() keeps the answer from where the press began, even after the release,
    // until another press replaces it, while isPointerOverUi() follows the finger.
    input().play(InputScript().down(0, {500, 1000}).move(1, {900, 100}).up(2).down(4, {900, 100}).up(5));
    step();
    EXPECT_TRUE(ui().isPointerOverUi());
    EXPECT_TRUE(ui().pressStartedOnUi());
    step();
    EXPECT_FALSE(ui().isPointerOverUi());  // moved off, still held
    EXPECT_TRUE(ui().pressStartedOnUi());
    step(3);
    EXPECT_FALSE(ui().pressStartedOnUi());
    step(2);
    EXPECT_FALSE(ui().isPointerOverUi());
}

// Handlers from game code: a press effect and tap-to-close, on the same object as a button.
struct PressProbe : ComponentOf<PressProbe>, PointerHandler {
    static constexpr const char* kTypeName = "PressProbe";
    // Points to the test's own list, so what was heard outlives this component, which its click
    // handler destroys.
    std::vector<std::string>* got = nullptr;
    unsigned pointerEvents() const override { return kPress; }
    void onPointerDown(const PointerEventData&) override { got->push_back("down"); }
    void onPointerUp(const PointerEventData&) override { got->push_back("up"); }
    void onPointerClick(const PointerEventData& e) override {
        got->push_back("click");
        // Destroys the pressed object's parent while the click is still being handed out, taking
        // this handler and the button with it. The pressed object must have a parent.
        world().destroy(e.pressTarget->transform().parent()->gameObject());  // closes the dialog
    }
};

TEST_F(HitTest, EveryHandlerOfTheObjectHearsAndMayDestroyIt) {
    Image& dialog = box("dialog", {500, 1000}, {600, 600});
    Image& area = box("area", {300, 300}, {100, 100}, &dialog.gameObject());
    Button& b = area.gameObject().addComponent<Button>();
    std::vector<std::string> got;
    area.gameObject().addComponent<PressProbe>().got = &got;
    int clicks = 0;
    b.onClick.addListener([&] { ++clicks; });
    play(InputScript().tap(0, {500, 1000}));
    EXPECT_EQ(got, (std::vector<std::string>{"down", "up", "click"}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ui().raycast({500, 1000}), nullptr);
}

}  // namespace
}  // namespace sb::test
