#pragma once
// Capsule collider: a segment along local axis `direction` (0 x, 1 y, 2 z) swept by `radius`;
// `height` is end to end, caps included (never less than 2 * radius). The radius scales with the larger
// of the two other axes of the lossy scale, the height with the capsule's own axis.
#include "engine/physics/collider.h"

namespace sb {

class CapsuleCollider final : public Collider {
public:
    static constexpr const char* kTypeName = "CapsuleCollider";
    float radius = 0.5f;
    float height = 2.f;
    int direction = 1;

    const char* typeName() const override { return kTypeName; }
    std::unique_ptr<Component> clone() const override { return std::make_unique<CapsuleCollider>(*this); }
    void reflect(Fields& f) override;
    ColliderShape shape() const override;
};

}  // namespace sb
