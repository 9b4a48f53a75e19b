#pragma once
// MeshRenderer: draws a mesh with a material at its object's transform.
//
// The mesh is `mesh` when set (an asset: a mesh JSON file or inline { "primitive": "box" } / mesh data),
// else the built-in primitive named by `primitive` ("box" by default; see mesh.h for the list).
// `color` tints this renderer only (multiplied with the material colour) without breaking batching,
// and its alpha below 1 moves the renderer to the transparent pass.
// Materials: see material.h for shared versus instanced materials.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_slot.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace sb {

class MeshRenderer : public ComponentOf<MeshRenderer> {
public:
    static constexpr const char* kTypeName = "MeshRenderer";

    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& o);

    AssetRef<Mesh> mesh;
    std::string primitive = "box";
    Color color{1, 1, 1, 1};

    // The mesh drawn: `mesh`, else the primitive (null when the primitive name is unknown; logged once).
    const std::shared_ptr<Mesh>& resolvedMesh() const;
    void setMesh(std::shared_ptr<Mesh> m);

    // The material as assigned (shared with every renderer that uses it); may be null (then a plain
    // white lit material is drawn).
    Material* sharedMaterial() const { return material_.get(); }
    void setSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own copy: made from the shared one on first call (a white material when none).
    Material& material();
    bool hasInstancedMaterial() const { return instanced_; }

    // World-space box around the mesh at the transform's current pose.
    void worldBounds(Vec3& lo, Vec3& hi) const;

    void reflect(Fields& f) override;
    void onEnable() override;
    void onDisable() override;

    RenderSlot renderSlot;  // internal
    StaticSlot staticSlot;  // internal: static batching (static_batch.h)

private:
    AssetRef<Material> material_;  // the "material" field of scene files
    bool instanced_ = false;
    mutable std::shared_ptr<Mesh> resolved_;
    mutable std::string resolvedName_;
};

}  // namespace sb
