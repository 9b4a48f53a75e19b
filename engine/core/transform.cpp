/*
 * Stores a local pose per node and derives world values from the parent chain. Setters mark the
 * node and its descendants dirty, and localToWorld() rebuilds the cached matrices on the next
 * read. World rotation and scale are multiplied up from the local values instead of being taken
 * out of the matrix. World setters convert into the parent's space and end in the local setters.
 * Reparenting moves the owning pointer between lists, then brings scene, pose and activity up to
 * date in that order.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace sb {

// Sharing the owner's flag makes a Ref<Transform> read as null once its game object is dead.
const std::shared_ptr<Lifetime>& Transform::lifetime() const { return owner_->lifetime(); }

void Transform::markDirty() {
    if (dirty_) return;  // a dirty node's descendants are already dirty
    dirty_ = true;
    // Rises on the step from clean to dirty, so three setter calls with no matrix read in between
    // count once.
    ++changeCount_;
    for (auto& c : children_) c->transform_.markDirty();
}

namespace {
// Writing the very value held (bit for bit) leaves the world pose as it is: animations write every
// bone every frame, most of them unchanged, and each change would cost a world matrix per
// descendant on the next read.
template <class T>
bool sameBits(const T& a, const T& b) {
    // Comparing bits means 0 and -0 count as a change, while a NaN with the same bits does not.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

void Transform::setLocalPosition(const Vec3& p) {
    if (sameBits(p, localPos_)) return;
    localPos_ = p;
    markDirty();
}
void Transform::setLocalRotation(const Quat& q) {
    // A unit quaternion is kept as given (normalising is not idempotent in float), so writing back a
    // rotation read earlier restores it bit for bit.
    const float n = glm::dot(q, q);
    const Quat r = std::abs(n - 1.f) <= 1e-6f ? q : glm::normalize(q);
    if (sameBits(r, localRot_)) return;
    localRot_ = r;
    markDirty();
}
void Transform::setLocalScale(const Vec3& s) {
    if (sameBits(s, localScale_)) return;
    localScale_ = s;
    markDirty();
}

const Mat4& Transform::localToWorld() const {
    if (dirty_) {
        const Mat4 local = composeTrs(localPos_, localRot_, localScale_);
        // The recursion cleans the ancestors too, so a clean node never sits below a dirty one.
        // The early return in markDirty() depends on that.
        world_ = parent_ ? multiply(parent_->localToWorld(), local) : local;
        dirty_ = false;
    }
    return world_;
}

Vec3 Transform::position() const { return Vec3(localToWorld()[3]); }

void Transform::setPosition(const Vec3& p) {
    setLocalPosition(parent_ ? Vec3(parent_->worldToLocal() * Vec4(p, 1)) : p);
}

Quat Transform::rotation() const {
    Quat q = localRot_;
    for (Transform* t = parent_; t; t = t->parent_) q = t->localRot_ * q;
    return q;
}

void Transform::setRotation(const Quat& q) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

// A per-axis product that ignores rotation: under a parent scaled (2, 1, 1), a child turned by 90
// degrees still reports 2 on x.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
    return s;
}

// In local space the offset is turned by the object's rotation but not scaled: with a yaw of 90,
// (0, 0, 1) moves it one world unit along +x.
void Transform::translate(const Vec3& d, bool worldSpace) {
    if (worldSpace) setPosition(position() + d);
    else setPosition(position() + rotation() * d);
}

// Multiplying on the left turns about the world axes, on the right about the object's own axes.
void Transform::rotate(const Vec3& eulerDeg, bool worldSpace) {
    const Quat r = eulerToQuat(eulerDeg);
    if (worldSpace) setRotation(r * rotation());
    else setLocalRotation(localRot_ * r);
}

void Transform::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 f = target - position();
    // A target at the object's own position gives no direction, so the rotation is kept.
    if (glm::length(f) < 1e-6f) return;
    f = glm::normalize(f);
    // Rotation that maps +z to f with +y near `up` (left-handed look rotation).
    Vec3 r = glm::cross(up, f);
    // Looking along `up` makes the cross product vanish; with +y as `up` and a target straight
    // overhead, the x axis serves as the right vector.
    if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    setRotation(glm::quat_cast(m));
}

Transform& Transform::child(int index) const {
    if (index < 0 || index >= childCount())
        throw std::out_of_range("child index " + std::to_string(index) + " out of range on '" + owner_->name + "'");
    return children_[index]->transform_;
}

// Walks down one name per step, taking the first child that matches and not backtracking to a
// later sibling of the same name. An empty path gives this transform, and "a/" gives the same
// result as "a".
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (auto& c : cur->children_)
            if (c->name == part) {
                next = &c->transform_;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

int Transform::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : owner_->scene_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == owner_) return static_cast<int>(i);
    return 0;
}

void Transform::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : owner_->scene_->roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == owner_; });
    if (it == list.end()) return;
    auto self = std::move(*it);
    list.erase(it);
    // Clamped after the removal: in a list of four, three remain, so index 9 becomes 3 and the
    // object goes last.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, std::move(self));
}

// A transform counts as its own child here, which lets setParent() refuse an object as its own
// parent with the same test.
bool Transform::isChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->isChildOf(*this)) throw std::invalid_argument("setParent would make a cycle");
    // The world pose has to be read while the old parent is still linked. The cycle check above
    // and the lookup below both throw before the tree is altered.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossyScale();
    const bool wasActive = owner_->activeInHierarchy_;

    // Detach: take ownership out of the old owner list.
    auto& oldList = parent_ ? parent_->children_ : owner_->scene_->roots_;
    // Searched from the back: what moves is mostly what was just made or attached.
    auto rit = std::find_if(oldList.rbegin(), oldList.rend(), [&](auto& p) { return p.get() == owner_; });
    if (rit == oldList.rend()) throw std::logic_error("transform not found under its parent");
    // base() of a reverse iterator points one past its element, hence the step back.
    auto it = std::prev(rit.base());
    std::unique_ptr<GameObject> self = std::move(*it);
    oldList.erase(it);

    Scene* scene = newParent ? newParent->owner_->scene_ : owner_->scene_;
    // An object leaving a parent that is in no scene still needs an owner, so it becomes a root of
    // the world's target scene.
    if (!newParent && !scene) scene = &World::current().targetScene();
    parent_ = newParent;
    auto& newList = newParent ? newParent->children_ : scene->roots_;
    newList.push_back(std::move(self));
    if (scene != owner_->scene_) owner_->setSceneRecursive(scene);

    // Without this the local values stay as they are and the object moves along with its new
    // parent's pose.
    if (worldPositionStays) {
        const Quat pr = parent_ ? parent_->rotation() : Quat(1, 0, 0, 0);
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        localRot_ = glm::normalize(glm::inverse(pr) * wr);
        // A world scale of 6 under a parent scale of 2 gives 3 locally. On an axis where the
        // parent's scale is 0, the world value is kept, avoiding a division by zero.
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
        localPos_ = parent_ ? Vec3(parent_->worldToLocal() * Vec4(wp, 1)) : wp;
    }
    // Cleared first because markDirty() returns at once on a dirty node; this way the count rises
    // and the walk reaches the descendants even if the node was already dirty.
    dirty_ = false;
    markDirty();
    GameObject::noteActivityChange();  // what lies under an object changed
    // Runs after the links and the scene are set, since the refresh descends from the new parent's
    // state; a root counts as active through its scene.
    owner_->refreshActiveInHierarchy(parent_ ? parent_->owner_->activeInHierarchy_ : (scene && true));
    if (wasActive != owner_->activeInHierarchy_) World::current().activationChanged(*owner_, wasActive);
}

}  // namespace sb
