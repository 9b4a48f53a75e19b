/*
 * Lays out the canvases, builds their draw list and routes the pointer to handlers. layout walks
 * each root canvas depth first and fills one flat list of nodes in paint order; drawing reads it
 * forwards and raycast backwards, so what is painted last is hit first. route runs before the
 * update and sends a press through beginPress, movePress and endPress; rebuild runs late and
 * either lays out or leaves a mark for the first reader. The draw list is built only when it is
 * asked for. Objects are held by Ref between steps, because handlers may destroy them.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/base/log.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/time/clock.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace sb {

namespace {

// Local pose of an element about its pivot: its transform's position offset, z rotation and x/y scale.
Mat3 localMatrix(const Transform& t, Vec2 pivotPos) {
    const Vec3 lp = t.localPosition();
    const Vec3 sc = t.localScale();
    const Quat q = t.localRotation();
    float c = 1, s = 0;
    if (q != Quat(1, 0, 0, 0)) {
        const float z = glm::radians(t.localEulerAngles().z);
        c = std::cos(z);
        s = std::sin(z);
    }
    Mat3 m(1.f);
    // The matrix is stored by columns: the first is where the local x axis goes, the second the y
    // axis, the third the position. Turned 90 degrees with an x scale of 2, the point (1, 0) lands
    // on (0, 2).
    m[0] = Vec3(c * sc.x, s * sc.x, 0);
    m[1] = Vec3(-s * sc.y, c * sc.y, 0);
    m[2] = Vec3(pivotPos + Vec2(lp.x, lp.y), 1);
    return m;
}

Vec4 boundsOf(const Mat3& m, const UiRect& r) {
    const Vec2 c[4] = {apply(m, r.min), apply(m, {r.max().x, r.min.y}), apply(m, r.max()), apply(m, {r.min.x, r.max().y})};
    // Boxes are kept as min x, min y, max x, max y. All four corners are needed, since a rotation
    // or the flip of the y axis changes which one is lowest.
    Vec4 b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const auto& p : c) b = {std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x), std::max(b.w, p.y)};
    return b;
}

Vec4 intersect(const Vec4& a, const Vec4& b) {
    // Boxes that do not meet give a max below the min: 0 to 10 with 20 to 30 gives 20 to 10.
    // Drawing skips such a box, and no point passes its test in raycast.
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

bool hasRotation(const Mat3& m) { return std::abs(m[0].y) > 1e-6f || std::abs(m[1].x) > 1e-6f; }

enum Kind : unsigned char { Rect, Group, Mask, GraphicKind, SelectableKind, SliderKind, Scroll, Other };

// What a component is to the layout; depends only on its dynamic type (cached per type by the Ui).
Kind classify(const Component& c) {
    if (dynamic_cast<const Graphic*>(&c)) return GraphicKind;
    // Slider comes before Selectable because it is one; the other way round sliders would never
    // reach their own list.
    if (dynamic_cast<const Slider*>(&c)) return SliderKind;
    if (dynamic_cast<const Selectable*>(&c)) return SelectableKind;
    if (dynamic_cast<const RectTransform*>(&c)) return Rect;
    if (dynamic_cast<const CanvasGroup*>(&c)) return Group;
    if (dynamic_cast<const RectMask2D*>(&c)) return Mask;
    if (dynamic_cast<const ScrollRect*>(&c)) return Scroll;
    return Other;
}

Color mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Hierarchy position: scene rank, then sibling indices from the root (into `path`, reusing it).
void hierarchyKey(const GameObject& go, const World& w, std::vector<int>& path) {
    path.clear();
    // Indices are collected from the object up and reversed at the end, so the rank comes first.
    // The second child of the first root in the active scene gets 0, 0, 1.
    for (const Transform* t = &go.transform(); t; t = t->parent()) path.push_back(t->siblingIndex());
    const Scene* s = go.scene();
    int rank = 2;
    if (s && s == const_cast<World&>(w).activeScene()) rank = 0;
    else if (s && s == &const_cast<World&>(w).keepAliveScene()) rank = 1;
    path.push_back(rank);
    std::reverse(path.begin(), path.end());
}

}  // namespace

Ui::Ui(World& world) : world_(world) {
    world_.ext<OverlaySlot>().overlay = this;
    world_.addSystem(Phase::BeforeUpdate, 10, "ui.events", [this] { route(); });
    world_.addSystem(Phase::Late, 1000, "ui.draw", [this] { rebuild(); });
}

Ui::~Ui() {
    // The slot is cleared only while it still points here, so an overlay set by someone else
    // survives.
    if (auto* slot = world_.findExt<OverlaySlot>(); slot && slot->overlay == this) slot->overlay = nullptr;
    // A pointer left behind would make the next runPendingLayout call into a destroyed Ui.
    if (detail::pendingLayout == this) detail::pendingLayout = nullptr;
}

void detail::runPendingLayout() {
    if (Ui* u = pendingLayout) u->layout();  // clears it first
}

Vec2 Ui::screenSize() const {
    const Input* in = world_.findExt<Input>();
    // Without an Input the layout still needs a size, so a fixed portrait one is used.
    return in ? in->screenSize() : Vec2(1080, 1920);
}

float Ui::canvasScaleOf(const GameObject& go) const {
    // The walk goes on to the top and keeps overwriting, so the outermost enabled canvas decides
    // the scale, as in findRootCanvases.
    const Canvas* root = nullptr;
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<Canvas>(); c && c->enabled()) root = c;
    return root ? root->scaleFor(screenSize()) : 1.f;
}

void Ui::addCanvas(Canvas& c) {
    for (auto& r : canvases_)
        if (r.get() == &c) return;
    canvases_.emplace_back(&c);
}

void Ui::removeCanvas(Canvas& c) {
    // References whose canvas has died are swept out at the same time.
    std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return r.get() == &c || !r; });
}

unsigned char Ui::kindOf(const Component& c) {
    // Types are compared by address, which is cheap. Should one type have two type_info objects,
    // it only takes a second entry with the same kind.
    const std::type_info* t = &typeid(c);
    for (const auto& [type, kind] : kinds_)
        if (type == t) return kind;
    const Kind k = classify(c);
    kinds_.emplace_back(t, k);
    return k;
}

void Ui::findRootCanvases() {
    roots_.clear();
    for (const auto& r : canvases_) {
        Canvas* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        // A canvas below another enabled one is laid out as part of that one's tree; listing it
        // here too would draw it twice.
        bool nested = false;
        for (Transform* t = c->transform().parent(); t && !nested; t = t->parent())
            if (auto* p = t->gameObject().getComponent<Canvas>(); p && p->enabled()) nested = true;
        if (!nested) roots_.push_back(c);
    }
    if (roots_.size() < 2) return;
    // The key list only grows, so its vectors keep their memory between layouts. Entries past the
    // current number of roots are stale, which is why the sort and the copy back stop there.
    if (rootKeys_.size() < roots_.size()) rootKeys_.resize(roots_.size());
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        auto& [key, canvas] = rootKeys_[i];
        canvas = roots_[i];
        hierarchyKey(canvas->gameObject(), world_, key);
        // The sorting order leads the key and so outranks the hierarchy: 0, 0, 3 comes before 1,
        // 0, 0.
        key.insert(key.begin(), canvas->sortingOrder);
    }
    std::stable_sort(rootKeys_.begin(), rootKeys_.begin() + static_cast<std::ptrdiff_t>(roots_.size()),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i] = rootKeys_[i].second;
}

void Ui::layout() {
    // Cleared before the work starts, so a request for a due layout made along the way does not
    // begin another one.
    if (detail::pendingLayout == this) detail::pendingLayout = nullptr;
    ++layouts_;
    laidOutThisFrame_ = true;
    layoutDue_ = false;
    // The lists are refilled from nothing each time; an object that was removed or switched off
    // leaves them simply by not being visited.
    nodes_.clear();
    sliders_.clear();
    selectables_.clear();
    scrolls_.clear();
    const Vec2 screen = screenSize();
    findRootCanvases();
    for (Canvas* canvas : roots_) {
        const float s = canvas->scaleFor(screen);
        Context root;
        root.scale = s;
        // The top inset (a notch, the status bar) is left out of the canvas: top anchors sit below it.
        const float top = std::clamp(safeAreaTop_, 0.f, screen.y * 0.25f);
        root.rect = {{0, 0}, Vec2(screen.x, screen.y - top) / s};
        Mat3 m(1.f);
        // Canvas space has its origin at the bottom left with y up, the screen has y down. On 1080
        // by 1920 at scale 2 with an inset of 80 the canvas is 540 by 920, and its top edge goes
        // to 1920 - 920 * 2 = 80.
        m[0] = Vec3(s, 0, 0);
        m[1] = Vec3(0, -s, 0);
        m[2] = Vec3(0, screen.y, 1);
        root.toScreen = m;
        layoutNode(canvas->gameObject(), root, true);
    }
}

void Ui::layoutNode(GameObject& go, const Context& parent, bool isRoot) {
    if (!go.activeInHierarchy()) return;
    // One pass over the components: exact types by typeid, graphics and controls by cast.
    RectTransform* rt = nullptr;
    bool mask = false;
    Context me = parent;
    // Until the children are visited, entries from these two indices on belong to this object.
    const std::size_t firstNode = nodes_.size();
    const std::size_t firstSelectable = selectables_.size();
    for (const auto& up : go.components()) {
        Component* c = up.get();
        if (!c->alive() || !c->enabled()) continue;
        switch (kindOf(*c)) {
            case Rect:
                if (!rt) rt = static_cast<RectTransform*>(c);
                break;
            case Group: {
                auto* g = static_cast<CanvasGroup*>(c);
                const float a = std::isfinite(g->alpha) ? std::clamp(g->alpha, 0.f, 1.f) : 1.f;
                // A group that ignores its parents replaces what was inherited. Otherwise alphas
                // multiply, so 0.5 inside 0.5 gives 0.25, and either flag can only be turned off,
                // never back on.
                if (g->ignoreParentGroups) {
                    me.alpha = a;
                    me.blocks = g->blocksRaycasts;
                    me.interactable = g->interactable;
                } else {
                    me.alpha *= a;
                    me.blocks = me.blocks && g->blocksRaycasts;
                    me.interactable = me.interactable && g->interactable;
                }
                break;
            }
            case Mask: mask = true; break;
            case GraphicKind: nodes_.emplace_back().graphic = static_cast<Graphic*>(c); break;
            // A slider goes into both lists: its own for updateVisuals, the selectables for tint
            // and group state.
            case SliderKind: sliders_.emplace_back(c); [[fallthrough]];
            case SelectableKind: selectables_.emplace_back(c); break;
            case Scroll: scrolls_.emplace_back(c); break;
            default: break;
        }
    }
    // Done after the loop, so a canvas group counts for a control on the same object whichever of
    // the two is listed first.
    for (std::size_t i = firstSelectable; i < selectables_.size(); ++i) {
        auto* sel = static_cast<Selectable*>(selectables_[i].get());
        sel->groupsAllow_ = me.interactable;
        sel->ownGraphic_ = nodes_.size() > firstNode ? nodes_[firstNode].graphic : Ref<Graphic>();
    }
    // A root takes its rectangle and matrix from the screen; its own anchors and transform are not
    // read. An object without a RectTransform keeps its parent's rectangle and is posed about the
    // parent's origin.
    if (!isRoot) {
        Vec2 pivotPos{0, 0};
        if (rt) {
            me.rect = RectTransform::computeRect(parent.rect, rt->anchorMin, rt->anchorMax, rt->pivot, rt->sizeDelta);
            pivotPos = RectTransform::computePivotPosition(parent.rect, rt->anchorMin, rt->anchorMax, rt->pivot,
                                                           rt->anchoredPosition);
        }
        me.toScreen = parent.toScreen * localMatrix(go.transform(), pivotPos);
    }
    if (rt) {
        // The results are stored on the component, where control code such as the slider's reads
        // them until the next layout.
        rt->rect_ = me.rect;
        rt->parentRect_ = isRoot ? me.rect : parent.rect;
        rt->toScreen_ = me.toScreen;
        rt->parentToScreen_ = isRoot ? me.toScreen : parent.toScreen;
        rt->laidOut_ = true;
    }
    if (nodes_.size() > firstNode) {
        const float det = glm::determinant(me.toScreen);
        // A scale of zero has no inverse. Such a node keeps a placeholder matrix and the flag
        // makes raycast pass over it.
        const bool invertible = std::isfinite(det) && std::abs(det) > 1e-12f;
        const Mat3 inv = invertible ? glm::inverse(me.toScreen) : Mat3(1.f);
        for (std::size_t i = firstNode; i < nodes_.size(); ++i) {
            Node& n = nodes_[i];
            n.toScreen = me.toScreen;
            n.fromScreen = inv;
            n.invertible = invertible;
            n.rect = me.rect;
            // The parent's clip, not the one made below: a mask cuts off its children but not the
            // graphics on its own object.
            n.clip = parent.clip;
            n.clipped = parent.clipped;
            n.alpha = me.alpha;
            n.blocks = me.blocks;
            n.scale = me.scale;
        }
    }
    Context child = me;
    if (mask) {
        // The clip is an upright box in screen pixels, so a rotated mask clips to its bounding
        // box. Nested masks can only narrow it.
        const Vec4 b = boundsOf(me.toScreen, me.rect);
        child.clip = parent.clipped ? intersect(parent.clip, b) : b;
        child.clipped = true;
    }
    const Transform& t = go.transform();
    // Children come after the object's own graphics and in sibling order, so later siblings are
    // painted on top.
    for (int i = 0; i < t.childCount(); ++i) layoutNode(t.child(i).gameObject(), child, false);
}

Graphic* Ui::raycast(Vec2 p) const {
    // The Ui is only ever made by World::ext, never const: laying out here is sound.
    if (layoutDue_) const_cast<Ui*>(this)->layout();
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        Graphic* g = it->graphic.get();
        // The state is checked again because an object may have been destroyed or disabled since
        // the layout.
        if (!g || !g->raycastTarget || !it->blocks || !g->isActiveAndEnabled()) continue;
        if (it->clipped && (p.x < it->clip.x || p.y < it->clip.y || p.x > it->clip.z || p.y > it->clip.w)) continue;
        if (it->invertible && it->rect.contains(apply(it->fromScreen, p))) return g;
    }
    return nullptr;
}

bool Ui::isPointerOverUi() const {
    const Input* in = world_.findExt<Input>();
    if (!in) return false;
    const InputFrame& f = in->frame();
    // Counts only while there is a press: a pointer resting over a control without one is not over
    // the UI.
    if (!f.down && !f.held && !f.up) return false;
    if (!laidOutThisFrame_) const_cast<Ui*>(this)->layout();
    return raycast(f.position) != nullptr;
}

const UiDrawList& Ui::drawList() const {
    if (drawDue_) const_cast<Ui*>(this)->buildDrawList();
    return draw_;
}

void Ui::rebuild() {
    // The list is only marked here; a frame whose drawList is never read builds none.
    drawDue_ = true;
    if (liveControls_ <= 0) {
        // Nothing steps with the frame: the layout waits for the first that needs it. Another world's
        // pending layout is done now, so that one pointer covers every world.
        if (detail::pendingLayout && detail::pendingLayout != this) detail::pendingLayout->layout();
        detail::pendingLayout = this;
        layoutDue_ = true;
        return;
    }
    layout();
    bool relayout = false;
    // Moves the anchors, which the layout above has already used, hence the second pass when one
    // changed. The call stands left of the or, so it runs for each slider even once the flag is
    // set; the scroll views below do the same.
    for (auto& r : sliders_)
        if (auto* sl = static_cast<Slider*>(r.get())) relayout = sl->updateVisuals() || relayout;
    const float dt = world_.clock().unscaledDeltaTime();
    for (auto& r : scrolls_)
        if (auto* sc = static_cast<ScrollRect*>(r.get())) world_.guard(*sc, "scroll", [&] { relayout = sc->tick(dt) || relayout; });
    if (relayout) layout();
}

void Ui::buildDrawList() {
    if (layoutDue_) layout();
    drawDue_ = false;
    ++drawBuilds_;
    // Tints go first, since each graphic's tint is read while its vertices are copied.
    for (auto& r : selectables_)
        if (auto* sel = static_cast<Selectable*>(r.get())) sel->applyTransition();
    draw_.clear();
    const Vec2 screen = screenSize();
    const Vec4 screenBox{0, 0, screen.x, screen.y};
    for (const Node& n : nodes_) {
        Graphic* g = n.graphic.get();
        if (!g || !g->isActiveAndEnabled() || !(n.alpha > 0)) continue;
        const Vec4 box = n.clipped ? intersect(n.clip, screenBox) : screenBox;
        if (box.z <= box.x || box.w <= box.y) continue;
        if (n.clipped) {
            // Rows scrolled out of a list: not even built (their texts are not rasterised until seen).
            const Vec4 b = boundsOf(n.toScreen, n.rect);
            if (b.z < box.x || b.x > box.z || b.w < box.y || b.y > box.w) continue;
        }
        scratch_.clear();
        world_.guard(*g, "populate", [&] { g->populate(scratch_, n.rect, n.scale); });
        if (scratch_.indices.empty()) continue;
        Vec4 drawn{1e30f, 1e30f, -1e30f, -1e30f};
        Color m = g->tint();
        // Group alpha is applied here and not by the graphics, so populate need not know about
        // groups.
        m.a *= n.alpha;
        Vec2 snap{0, 0};
        if (g->pixelSnap() && !hasRotation(n.toScreen)) {
            const Vec2 p = apply(n.toScreen, scratch_.vertices.front().pos);
            // The first vertex is moved to a whole pixel and the rest by the same amount, which
            // keeps the shape. At (10.4, 20.7) the shift is (-0.4, 0.3).
            snap = Vec2(std::round(p.x), std::round(p.y)) - p;
        }
        const auto base = static_cast<std::uint32_t>(draw_.vertices.size());
        for (const UiVertex& v : scratch_.vertices) {
            UiVertex out = v;
            out.pos = apply(n.toScreen, v.pos) + snap;
            out.color = mul(v.color, m);
            drawn = {std::min(drawn.x, out.pos.x), std::min(drawn.y, out.pos.y), std::max(drawn.z, out.pos.x),
                     std::max(drawn.w, out.pos.y)};
            draw_.vertices.push_back(out);
        }
        // Entirely outside the visible box: drop it again.
        if (drawn.z < box.x || drawn.x > box.z || drawn.w < box.y || drawn.y > box.w) {
            // No index has been added for this graphic yet, so cutting the vertices back undoes it
            // fully.
            draw_.vertices.resize(base);
            continue;
        }
        // Batches hold the clip as position and size, unlike the min and max used so far; all
        // zeros mark a batch without a clip.
        const Vec4 clip = n.clipped ? Vec4(box.x, box.y, box.z - box.x, box.w - box.y) : Vec4(0, 0, 0, 0);
        const auto tex = g->mainTexture();
        const std::size_t first = draw_.indices.size();
        // Each graphic numbers its vertices from 0, so they are shifted by where its own begin:
        // with 8 vertices before it, 0, 1, 2 become 8, 9, 10.
        for (auto i : scratch_.indices) draw_.indices.push_back(base + i);
        // Only the last batch may be extended. Joining an earlier one would paint this graphic
        // beneath those in between.
        if (!draw_.batches.empty() && draw_.batches.back().texture == tex && draw_.batches.back().clip == clip) {
            draw_.batches.back().indexCount += scratch_.indices.size();
        } else {
            draw_.batches.push_back({tex, first, scratch_.indices.size(), clip});
        }
    }
}

// ---- routing ----

GameObject* Ui::handlerTarget(GameObject* from, unsigned kind) const {
    // The search starts at the hit object and climbs, so a press on a label finds the button
    // around it.
    for (GameObject* g = from; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr) {
        for (const auto& c : g->components()) {
            auto* h = dynamic_cast<PointerHandler*>(c.get());
            if (h && c->alive() && c->isActiveAndEnabled() && (h->pointerEvents() & kind)) return g;
        }
    }
    return nullptr;
}

template <class F>
void Ui::send(GameObject* target, unsigned kind, const char* hook, F&& f) {
    if (!target || target->destroyed()) return;
    // The components are gathered before any hook runs, since a hook may add, remove or destroy
    // some. Each is then checked again just before its call.
    std::vector<Ref<Component>> list;
    for (const auto& c : target->components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->pointerEvents() & kind)) list.emplace_back(c.get());
    for (auto& r : list) {
        Component* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* h = dynamic_cast<PointerHandler*>(c);
        world_.guard(*c, hook, [&] { f(*h); });
    }
}

void Ui::beginPress(Vec2 p) {
    press_ = {};
    press_.active = true;
    press_.pressPosition = press_.last = p;
    Graphic* hit = raycast(p);
    press_.overUi = hit != nullptr;
    GameObject* from = hit ? &hit->gameObject() : nullptr;
    // Press and drag targets are found separately: for a button in a scroll view the first is the
    // button, the second the view.
    press_.pressTarget = handlerTarget(from, PointerHandler::kPress);
    press_.dragTarget = handlerTarget(from, PointerHandler::kDrag);
    press_.eligibleForClick = true;
    PointerEventData e;
    e.position = e.pressPosition = p;
    e.pressTarget = press_.pressTarget.get();
    send(press_.pressTarget.get(), PointerHandler::kPress, "onPointerDown", [&](PointerHandler& h) { h.onPointerDown(e); });
    send(press_.dragTarget.get(), PointerHandler::kDrag, "onInitializePotentialDrag",
         [&](PointerHandler& h) { h.onInitializePotentialDrag(e); });
}

void Ui::movePress(Vec2 p) {
    PointerEventData e;
    e.position = p;
    e.delta = p - press_.last;
    e.pressPosition = press_.pressPosition;
    press_.last = p;
    GameObject* drag = press_.dragTarget.get();
    if (drag && !press_.dragging) {
        bool threshold = false;
        for (const auto& c : drag->components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->pointerEvents() & PointerHandler::kDrag))
                threshold = threshold || h->useDragThreshold();
        // One drag handler that wants the threshold is enough to impose it; a slider does not, so
        // its drag starts with the first movement. If the threshold were 10, a move of (6, 8)
        // would just start one.
        if (!threshold || glm::length(p - press_.pressPosition) >= dragThreshold) {
            press_.dragging = true;
            GameObject* pressed = press_.pressTarget.get();
            // When the drag belongs to another object, the pressed one is released and loses its
            // click. When it is the same object, as with a slider, the press goes on.
            if (pressed && pressed != drag) {
                e.pressTarget = pressed;
                send(pressed, PointerHandler::kPress, "onPointerUp", [&](PointerHandler& h) { h.onPointerUp(e); });
                press_.pressTarget = nullptr;
                press_.eligibleForClick = false;
            }
            e.dragging = true;
            e.pressTarget = press_.pressTarget.get();
            send(drag, PointerHandler::kDrag, "onBeginDrag", [&](PointerHandler& h) { h.onBeginDrag(e); });
        }
    }
    // Read again because the hooks above may have destroyed the target. The movement that begins a
    // drag also delivers its first onDrag.
    e.pressTarget = press_.pressTarget.get();
    if (press_.dragging) {
        e.dragging = true;
        send(press_.dragTarget.get(), PointerHandler::kDrag, "onDrag", [&](PointerHandler& h) { h.onDrag(e); });
    }
    updateInside(p);
}

void Ui::updateInside(Vec2 p) {
    GameObject* pressed = press_.pressTarget.get();
    if (!pressed) return;
    Graphic* hit = raycast(p);
    // Inside means that a press at this point would find the same target, so moving from a button
    // to its label changes nothing.
    const bool inside = handlerTarget(hit ? &hit->gameObject() : nullptr, PointerHandler::kPress) == pressed;
    for (auto* s : pressed->getComponents<Selectable>()) s->inside_ = inside;
}

void Ui::endPress(Vec2 p) {
    PointerEventData e;
    e.position = p;
    e.delta = p - press_.last;
    e.pressPosition = press_.pressPosition;
    e.dragging = press_.dragging;
    GameObject* pressed = press_.pressTarget.get();
    e.pressTarget = pressed;
    if (pressed) {
        send(pressed, PointerHandler::kPress, "onPointerUp", [&](PointerHandler& h) { h.onPointerUp(e); });
        Graphic* hit = raycast(p);
        GameObject* over = handlerTarget(hit ? &hit->gameObject() : nullptr, PointerHandler::kPress);
        // A click needs the release over the object that was pressed. The last test catches an
        // onPointerUp that destroyed it.
        if (press_.eligibleForClick && over == pressed && press_.pressTarget.get() == pressed)
            send(pressed, PointerHandler::kPress, "onPointerClick", [&](PointerHandler& h) { h.onPointerClick(e); });
    }
    if (press_.dragging)
        send(press_.dragTarget.get(), PointerHandler::kDrag, "onEndDrag", [&](PointerHandler& h) { h.onEndDrag(e); });
    press_.active = false;
    press_.dragging = false;
    press_.pressTarget = nullptr;
    press_.dragTarget = nullptr;
}

GameObject* findByPath(World& world, std::string_view path) {
    auto next = [&path] {
        // Cuts the first name off the path: "Menu/Play" returns "Menu" and leaves "Play", and the
        // last name leaves it empty, which ends the descent.
        const auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        return name;
    };
    const std::string_view rootName = next();
    const std::string_view rest = path;
    for (Scene* scene : {world.activeScene(), &world.keepAliveScene()}) {
        if (!scene) continue;
        for (const auto& root : scene->roots()) {
            if (root->destroyed() || root->name != rootName) continue;
            // Each root of that name is tried with the full remainder, as the descent into the
            // previous one used it up.
            path = rest;
            GameObject* at = root.get();
            while (at && !path.empty()) {
                const std::string_view name = next();
                GameObject* found = nullptr;
                for (int i = 0; i < at->transform().childCount() && !found; ++i) {
                    GameObject& c = at->transform().child(i).gameObject();
                    if (!c.destroyed() && c.name == name) found = &c;
                }
                at = found;
            }
            if (at) return at;
        }
    }
    return nullptr;
}

void Ui::routeButtonPress(Input& in) {
    if (in.buttonPresses().empty()) {
        pressWaited_ = 0;
        return;
    }
    const std::string& path = in.buttonPresses().front();
    GameObject* go = findByPath(world_, path);
    Button* b = go && go->activeInHierarchy() ? go->getComponent<Button>() : nullptr;
    if (b && b->enabled() && b->isInteractable()) {
        ++buttonPresses_;
        pressWaited_ = 0;
        // The path refers to the entry at the front of the queue, so the name is copied before
        // that entry is taken.
        const std::string name = path;
        in.takeButtonPress();
        log::info("input script: press " + name);
        b->press();
        return;
    }
    // Testing for equality logs the wait once, at the 600th call in a row, while the press stays
    // queued.
    if (++pressWaited_ == 600)
        log::warning("input script: still waiting for the button '" + path + "' (" +
                     (go ? "not active or not interactable" : "no such object") + ")");
}

void Ui::route() {
    laidOutThisFrame_ = false;
    Input* in = world_.findExt<Input>();
    if (!in) return;
    routeButtonPress(*in);
    const InputFrame& f = in->frame();
    if (!f.down && !f.held && !f.up) return;
    // Hit tests and the handlers of a press or drag read this frame's layout; a finger held still, or
    // held over no control, reads nothing.
    const bool handled = press_.active && (press_.pressTarget || press_.dragTarget);
    // A new press always needs fresh rectangles; a move or release needs them only when a control
    // is listening.
    if (f.down || (handled && (f.up || f.position != press_.last))) layout();
    if (f.down) {
        // A press that is still open is ended at its last known point, so its target gets its
        // release before the new one starts.
        if (press_.active) endPress(press_.last);
        beginPress(f.position);
    } else if (press_.active && f.position != press_.last) {
        movePress(f.position);
    }
    // Not an else: when down and up arrive in one frame the press both begins and ends here, and a
    // quick tap still clicks.
    if (f.up && press_.active) endPress(f.position);
}

// The first call in a world makes its Ui, and with it the two systems added by the constructor.
Ui& ui() { return world().ext<Ui>(); }

void registerUiComponents() {
    ComponentRegistry::add<Joystick>();
    ComponentRegistry::add<Canvas>();
    ComponentRegistry::add<RectTransform>();
    ComponentRegistry::add<Image>();
    ComponentRegistry::add<Text>();
    ComponentRegistry::add<Button>();
    ComponentRegistry::add<Slider>();
    ComponentRegistry::add<ScrollRect>();
    ComponentRegistry::add<CanvasGroup>();
    ComponentRegistry::add<RectMask2D>();
}

}  // namespace sb
