#pragma once
// The UI: canvases of rectangles with images, texts and controls, laid out, hit by the pointer and
// turned into a draw list each frame.
//
// Components (registered by `registerUiComponents()`): Canvas, RectTransform, Image, Text, Button,
// Slider, ScrollRect, CanvasGroup, RectMask2D (see their headers). The joystick is in engine/input.
//
// Spaces. Layout works in canvas units with y up (rect_transform.h); the
// draw list, hit testing and pointer events use screen pixels with the origin at the top left, the
// input's space. An object under a canvas without a RectTransform is laid out as one that stretches
// over its parent, so its children still lay out.
//
// Draw order = hierarchy order: a parent before its children, children in order, so later siblings are
// drawn on top of earlier ones and hit first. Inactive objects, disabled graphics and graphics whose
// group alpha is 0 are not drawn; inactive objects and disabled graphics are not hit. Graphics whose
// rectangle lies wholly outside their mask are skipped before they build anything (so a text there
// overflowing its rectangle into the mask is not drawn); others are dropped when all they built is
// off screen.
//
// Per frame (per-world state `World::ext<Ui>()`, `sb::ui()`; made by the host with the world's input,
// or by the first Canvas enabled):
//   Phase::BeforeUpdate, order 10 (after the input, before physics and update()): the pointer's events
//     of this frame are routed, so click handlers run before update(). The UI is laid out first
//     whenever the routing has to hit test or a press or drag is under way; a finger held over no
//     control needs no layout.
//   Phase::Late, order 1000 (after lateUpdate and the other Late systems): while a slider or a scroll
//     view is enabled, layout, slider fills, scroll views step, layout again when one of them moved
//     something. The draw list of every active canvas is then due: it is built when it is first asked
//     for (`drawList()`, which the renderer calls when it draws), after the layout when the Late pass
//     left it, with the controls' tints, from the graphics as they are then. A run that draws nothing
//     (headless, no frames) builds no draw list and rasterises no text; one that draws every few
//     frames builds only the lists it draws.
// A Late pass without a slider or scroll view enabled leaves its layout to the first that needs it: the
// draw list, the routing when it hit tests or hands events to a pressed or dragged control, `raycast()`,
// `isPointerOverUi()`, or any layout result read (RectTransform::rect() and the like,
// Selectable::isInteractable()). So a frame nobody draws or touches lays nothing out; a reader sees the
// layout of the UI as it stands at its read (the frame's, unless code between frames changed it).
//
// Routing (primary pointer only):
//   - the hit is the topmost raycast-target graphic under the pointer (respecting masks and groups that
//     block no raycasts); a hit graphic without handlers still blocks what is below it;
//   - press: the nearest object from the hit upward with a component handling presses receives
//     onPointerDown (all such components of that object), then onPointerUp when the press ends, and
//     onPointerClick when it ends over the same object and no drag took the press;
//   - drag: the nearest object from the hit upward with a component handling drags receives
//     onBeginDrag once the pointer moves past `dragThreshold` pixels (or at its first move when the
//     component needs no threshold), onDrag on each move, onEndDrag at release. When the dragged
//     object is not the pressed one, the pressed one gets onPointerUp at once and no click.
//   Events call handlers inside the world's error guard; a handler may destroy or deactivate anything.
// Scripted button presses (input_script.h): before the pointer, the first press the script has made
// due is looked up by its object path (active scene first, then the kept-alive objects); once that
// object is active with an interactable Button it is clicked (`Button::press`) and the next waits for
// a later frame. One still waiting after 10 s gets a warning line, once.
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/overlay.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace sb {

class World;
class GameObject;
class Canvas;
class Input;

// The object at a path of names from a root ("Canvas/Panel/BtnPlay"), active or not: roots of the
// active scene first, then the kept-alive ones; null when there is none.
GameObject* findByPath(World& world, std::string_view path);

class Ui final : public ScreenOverlay {
public:
    explicit Ui(World& world);
    ~Ui() override;
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    float dragThreshold = 10.f;  // screen pixels

    // The draw list of the last Late pass (built now when this is the first ask since that pass).
    const UiDrawList& drawList() const;
    const UiDrawList& overlayDrawList() const override { return drawList(); }
    // Draw lists built so far (each at most once per Late pass, and only when asked for).
    std::uint64_t drawListBuilds() const { return drawBuilds_; }
    // Layout passes so far.
    std::uint64_t layoutCount() const { return layouts_; }
    // Lays out every active canvas now (rects and the hit-test order).
    void layout();
    // What the Late system does: visuals, layout, scroll views, draw list.
    void rebuild();
    // Routes this frame's pointer events (the BeforeUpdate system).
    void route();
    // Scripted button presses clicked so far.
    std::uint64_t buttonPresses() const { return buttonPresses_; }

    // The topmost raycast-target graphic at a screen point, from the last layout (made now when the
    // last Late pass left it); null when none.
    Graphic* raycast(Vec2 screen) const;
    // The pointer is touching (down, held or released this frame) over a raycast target (laid out
    // first when this frame's routing did not need a layout).
    bool isPointerOverUi() const;
    // The current (or last) press began over a raycast target.
    bool pressStartedOnUi() const { return press_.overUi; }
    GameObject* pressedObject() const { return press_.pressTarget.get(); }
    GameObject* draggedObject() const { return press_.dragging ? press_.dragTarget.get() : nullptr; }

    Vec2 screenSize() const;
    // Screen pixels at the top the system covers (a notch, a status bar); the canvases end below it.
    // At most a quarter of the screen counts.
    float safeAreaTop() const { return safeAreaTop_; }
    void setSafeAreaTop(float pixels) {
        if (pixels == safeAreaTop_) return;
        safeAreaTop_ = pixels;
        layoutDue_ = true;
    }
    // Canvases announce themselves while enabled.
    void addCanvas(Canvas& c);
    // Sliders and scroll views announce themselves while enabled: they work every frame, so the UI is
    // laid out every frame while one is.
    void controlEnabled(bool on) { liveControls_ += on ? 1 : -1; }
    void removeCanvas(Canvas& c);
    // Screen pixels per canvas unit of the canvas above an object (1 outside canvases).
    float canvasScaleOf(const GameObject& go) const;

private:
    struct Node {
        Ref<Graphic> graphic;
        Mat3 toScreen{1.f};
        Mat3 fromScreen{1.f};
        bool invertible = false;
        UiRect rect;
        Vec4 clip{0, 0, 0, 0};  // x0, y0, x1, y1; unused when !clipped
        bool clipped = false;
        float alpha = 1;
        bool blocks = true;
        float scale = 1;
    };
    struct Context {
        UiRect rect;
        Mat3 toScreen{1.f};
        Vec4 clip{0, 0, 0, 0};
        bool clipped = false;
        float alpha = 1;
        bool blocks = true;
        bool interactable = true;
        float scale = 1;
    };
    struct Press {
        bool active = false;
        bool overUi = false;
        Ref<GameObject> pressTarget;
        Ref<GameObject> dragTarget;
        bool dragging = false;
        bool eligibleForClick = false;
        Vec2 pressPosition{0, 0};
        Vec2 last{0, 0};
    };

    void layoutNode(GameObject& go, const Context& parent, bool isRoot);
    void findRootCanvases();
    unsigned char kindOf(const Component& c);
    void buildDrawList();
    void beginPress(Vec2 p);
    void movePress(Vec2 p);
    void endPress(Vec2 p);
    GameObject* handlerTarget(GameObject* from, unsigned kind) const;
    template <class F>
    void send(GameObject* target, unsigned kind, const char* hook, F&& f);
    void updateInside(Vec2 p);

    World& world_;
    std::vector<Node> nodes_;
    // Controls under active canvases, found by the last layout.
    std::vector<Ref<Component>> sliders_, selectables_, scrolls_;
    std::vector<Ref<Canvas>> canvases_;
    // Reused from pass to pass so that a frame allocates nothing once they have grown.
    std::vector<Canvas*> roots_;
    std::vector<std::pair<std::vector<int>, Canvas*>> rootKeys_;
    // What each component type is to the layout, by its dynamic type (found once per type).
    std::vector<std::pair<const std::type_info*, unsigned char>> kinds_;
    UiDrawList draw_;
    UiGeometry scratch_;
    bool drawDue_ = false;    // a Late pass ran since the draw list was built
    bool layoutDue_ = false;  // a Late pass left its layout to whoever needs it first
    int liveControls_ = 0;
    bool laidOutThisFrame_ = false;  // a layout ran since this frame's routing began
    std::uint64_t drawBuilds_ = 0;
    std::uint64_t layouts_ = 0;
    float safeAreaTop_ = 0;
    std::uint64_t buttonPresses_ = 0;
    int pressWaited_ = 0;  // frames the first scripted press has waited
    Press press_;
    void routeButtonPress(Input& in);
};

// The UI of the current world (made on first use).
Ui& ui();

void registerUiComponents();

}  // namespace sb
