#pragma once
// The UI: canvases of rectangles with images, texts and controls, laid out, hit by the pointer and
// turned into a draw list each frame.
//
// Components (registered by `registerUiComponents()`): Canvas, RectTransform, Image, Text, Button,
// Slider, ScrollRect, CanvasGroup, RectMask2D (see their headers). The joystick is in engine/input.
//
// Spaces. Layout works in canvas units with y up, as in the editor engines (rect_transform.h); the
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
// Per frame (per-world state `World::ext<Ui>()`, `sb::ui()`; made with the world's input, or by the
// first Canvas enabled):
//   Phase::BeforeUpdate, order 10 (after the input, before physics and update()): when the pointer is
//     touching, layout, then the pointer's events of this frame are routed, so click handlers run
//     before update().
//   Phase::Late, order 1000 (after lateUpdate and the other Late systems): layout, control visuals
//     (tints, slider fills), scroll views step, layout again when a slider or a scroll view moved
//     something, then the draw list is built from every active canvas.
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
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace sb {

class World;
class GameObject;
class Canvas;

class Ui {
public:
    explicit Ui(World& world);
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    float dragThreshold = 10.f;  // screen pixels

    // The draw list of the last Late pass.
    const UiDrawList& drawList() const { return draw_; }
    // Lays out every active canvas now (rects and the hit-test order).
    void layout();
    // What the Late system does: visuals, layout, scroll views, draw list.
    void rebuild();
    // Routes this frame's pointer events (the BeforeUpdate system).
    void route();

    // The topmost raycast-target graphic at a screen point, from the last layout; null when none.
    Graphic* raycast(Vec2 screen) const;
    // The pointer is touching (down, held or released this frame) over a raycast target.
    bool isPointerOverUi() const;
    // The current (or last) press began over a raycast target.
    bool pressStartedOnUi() const { return press_.overUi; }
    GameObject* pressedObject() const { return press_.pressTarget.get(); }
    GameObject* draggedObject() const { return press_.dragging ? press_.dragTarget.get() : nullptr; }

    Vec2 screenSize() const;
    // Canvases announce themselves while enabled.
    void addCanvas(Canvas& c);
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
    std::vector<Canvas*> rootCanvases() const;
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
    UiDrawList draw_;
    UiGeometry scratch_;
    Press press_;
};

// The UI of the current world (made on first use).
Ui& ui();

void registerUiComponents();

}  // namespace sb
