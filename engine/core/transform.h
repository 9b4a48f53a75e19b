#pragma once
// Transform: local pose relative to the parent, world pose derived on demand (cached, dirty flags).
// Children are owned by their parent's transform and kept in order; roots are owned by their scene.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace sb {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }
    const std::shared_ptr<Lifetime>& lifetime() const;

    // Local pose.
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(const Vec3& p);
    Quat localRotation() const { return localRot_; }
    void setLocalRotation(const Quat& q);
    Vec3 localEulerAngles() const { return quatToEuler(localRot_); }
    void setLocalEulerAngles(const Vec3& deg) { setLocalRotation(eulerToQuat(deg)); }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(const Vec3& s);

    // World pose.
    Vec3 position() const;
    void setPosition(const Vec3& p);
    Quat rotation() const;
    void setRotation(const Quat& q);
    Vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setEulerAngles(const Vec3& deg) { setRotation(eulerToQuat(deg)); }
    Vec3 lossyScale() const;
    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    // Moves on with every change of the world matrix (set here, on an ancestor, or by reparenting), and
    // maybe with writes that change nothing; an unchanged count means an unchanged world pose. Reading
    // it brings the world matrix up to date.
    std::uint64_t changeCount() const {
        if (dirty_) localToWorld();
        return changeCount_;
    }

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
    Vec3 transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1)); }
    Vec3 inverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocal() * Vec4(p, 1)); }
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }

    void translate(const Vec3& d, bool worldSpace = false);
    void rotate(const Vec3& eulerDeg, bool worldSpace = false);
    void lookAt(const Vec3& target, const Vec3& up = {0, 1, 0});

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // Moves this object under `parent` (null: to the root of the parent's... of its own scene).
    // With `worldPositionStays` the world pose is kept, else the local pose is.
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform& child(int index) const;  // throws std::out_of_range
    Transform* find(std::string_view path) const;  // "a/b/c" by names of children
    int siblingIndex() const;
    void setSiblingIndex(int index);
    bool isChildOf(const Transform& ancestor) const;
    Transform& root();

private:
    friend class GameObject;
    friend class Scene;
    friend class World;
    void markDirty();

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    Vec3 localPos_{0};
    Quat localRot_{1, 0, 0, 0};
    Vec3 localScale_{1};
    mutable Mat4 world_{1};
    mutable bool dirty_ = true;
    std::uint64_t changeCount_ = 0;  // bumped when a clean world matrix turns dirty
};

}  // namespace sb
