#pragma once
// Sphere collider: `radius` around `center`, scaled by the largest axis of the lossy scale.
#include "engine/physics/collider.h"

namespace sb {

class SphereCollider final : public Collider {
public:
    static constexpr const char* kTypeName = "SphereCollider";
    float radius = 0.5f;

    const char* typeName() const override { return kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<SphereCollider>(*this); }
    void reflect(Fields& f) override;
    ColliderShape shape() const override;
};

}  // namespace sb
