#pragma once
// Box collider: `size` is the full size on each local axis (scaled by the transform), around `center`.
#include "engine/physics/collider.h"

namespace sb {

class BoxCollider final : public Collider {
public:
    static constexpr const char* kTypeName = "BoxCollider";
    Vec3 size{1};

    const char* typeName() const override { return kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<BoxCollider>(*this); }
    void reflect(Fields& f) override;
    ColliderShape shape() const override;
};

}  // namespace sb
