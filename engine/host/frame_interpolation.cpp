/*
 * Draws moved objects between two recorded poses, then puts them back. The order is
 * capturePrevious, the update, captureCurrent, then apply and restore around the drawing. The pose
 * lists follow the world's object list slot by slot, and change counts let still objects be
 * skipped. applied_ points into current_, so restore must run before the next capture.
 */
#include "engine/host/frame_interpolation.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace sb {

void FrameInterpolator::capture(std::vector<Pose>& into) const {
    const auto& objects = world_.allObjects();
    into.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        GameObject* g = objects[i];
        Pose& p = into[i];
        const Transform& t = g->transform();
        // Most of a level stands still: the same object with the same change count as when this
        // slot was read last still has that pose.
        const std::uint64_t changes = t.changeCount();
        // The shared pointer is assigned only when the slot gets another object, which saves
        // reference counting for the rest.
        if (p.life == g->lifetime()) {
            if (p.changes == changes && p.object == g) continue;
        } else {
            p.life = g->lifetime();
        }
        p.object = g;
        p.changes = changes;
        p.position = t.localPosition();
        p.rotation = t.localRotation();
        p.scale = t.localScale();
    }
}

void FrameInterpolator::capturePrevious() {
    // Nothing moved since the last capture when no update ran in between: reuse it.
    if (currentFresh_) previous_.swap(current_);
    else capture(previous_);
    // The index describes the previous_ list that was just replaced.
    indexBuilt_ = false;
    currentFresh_ = false;
}

void FrameInterpolator::captureCurrent() {
    capture(current_);
    currentFresh_ = true;
}

const FrameInterpolator::Pose* FrameInterpolator::previousOf(std::size_t index, const Pose& now) {
    // Slots usually match. If the object in slot 3 is removed, the one from slot 4 moves down, its
    // lifetime differs from previous_[3], and the index finds it at 4.
    if (index < previous_.size() && previous_[index].life == now.life) return &previous_[index];
    if (!indexBuilt_) {
        previousIndex_.clear();
        for (std::size_t i = 0; i < previous_.size(); ++i) previousIndex_[previous_[i].life.get()] = i;
        indexBuilt_ = true;
    }
    auto it = previousIndex_.find(now.life.get());
    return it == previousIndex_.end() ? nullptr : &previous_[it->second];
}

int FrameInterpolator::apply(float alpha) {
    applied_.clear();
    // Written as a negation so that a NaN alpha also stops here.
    if (!(alpha < 1.f) || !currentFresh_) return 0;
    alpha = std::max(alpha, 0.f);
    // Squared to avoid a root: with a limit of 2, a move of 1.9 (3.61) is blended and one of 2.1
    // (4.41) is not.
    const float jump2 = maxJump * maxJump;
    for (std::size_t i = 0; i < current_.size(); ++i) {
        const Pose& now = current_[i];
        const Pose* before = previousOf(i, now);
        if (!before || before->changes == now.changes) continue;  // not moved (or new)
        if (!now.life->alive || !now.object->activeInHierarchy()) continue;
        // A new change count need not mean a new pose: restore() itself writes old values back
        // through the setters.
        if (before->position == now.position && before->rotation == now.rotation && before->scale == now.scale) continue;
        const Vec3 d = now.position - before->position;
        if (glm::dot(d, d) > jump2) continue;
        Transform& t = now.object->transform();
        t.setLocalPosition(glm::mix(before->position, now.position, alpha));
        t.setLocalRotation(glm::slerp(before->rotation, now.rotation, alpha));
        t.setLocalScale(glm::mix(before->scale, now.scale, alpha));
        applied_.push_back(&now);
    }
    return static_cast<int>(applied_.size());
}

void FrameInterpolator::restore() {
    for (const Pose* p : applied_) {
        // The slot keeps the lifetime record, so this can be checked before the object pointer is
        // touched.
        if (!p->life->alive) continue;
        Transform& t = p->object->transform();
        t.setLocalPosition(p->position);
        t.setLocalRotation(p->rotation);
        t.setLocalScale(p->scale);
    }
    applied_.clear();
}

}  // namespace sb
