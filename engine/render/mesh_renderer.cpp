/*
 * Keeps what one object draws, a mesh and a material, and enters it in the render world while
 * enabled. The mesh is resolved on demand: an assigned one wins, otherwise the primitive is looked
 * up by name and remembered. The material stays shared until material() makes a private copy.
 */
#include "engine/render/mesh_renderer.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/render/frustum.h"
#include "engine/render/render_world.h"

namespace sb {

MeshRenderer::MeshRenderer(const MeshRenderer& o)
    : ComponentOf<MeshRenderer>(o), mesh(o.mesh), primitive(o.primitive), color(o.color), renderSlot(o.renderSlot),
      material_(o.material_), instanced_(false) {
    // A copy of an instanced material stays shared between the copies until one asks for its own.
}

const std::shared_ptr<Mesh>& MeshRenderer::resolvedMesh() const {
    if (mesh.ptr) return mesh.ptr;
    // An unknown name leaves resolved_ null, so the lookup is retried on later calls; the static
    // set limits the log to one line per name across all renderers.
    if (!resolved_ || resolvedName_ != primitive) {
        resolvedName_ = primitive;
        try {
            resolved_ = Mesh::primitive(primitive);
        } catch (const std::invalid_argument& e) {
            resolved_.reset();
            static std::set<std::string> warned;
            if (warned.insert(primitive).second) log::error(std::string("MeshRenderer: ") + e.what());
        }
    }
    return resolved_;
}

void MeshRenderer::setMesh(std::shared_ptr<Mesh> m) {
    // The name is read before the move empties m. Passing null clears both parts, and the
    // primitive is drawn again.
    mesh.path = m ? m->name : std::string();
    mesh.ptr = std::move(m);
}

void MeshRenderer::setSharedMaterial(std::shared_ptr<Material> m) {
    material_.path = m ? m->name : std::string();
    material_.ptr = std::move(m);
    // Makes the next material() call copy again instead of editing the newly assigned shared
    // material.
    instanced_ = false;
}

Material& MeshRenderer::material() {
    if (!instanced_) {
        auto copy = material_.ptr ? std::make_shared<Material>(*material_.ptr) : std::make_shared<Material>();
        copy->name = (material_.ptr ? material_.ptr->name : std::string("Default")) + " (Instance)";
        material_.ptr = std::move(copy);
        material_.path.clear();
        instanced_ = true;
    }
    return *material_.ptr;
}

// Relies on the mesh's stored bounds, so an edited mesh needs recalculateBounds() first. Without a
// mesh the box shrinks to the object's position.
void MeshRenderer::worldBounds(Vec3& lo, Vec3& hi) const {
    const auto& m = resolvedMesh();
    if (!m) {
        lo = hi = transform().position();
        return;
    }
    transformBounds(transform().localToWorld(), m->boundsMin, m->boundsMax, lo, hi);
}

void MeshRenderer::reflect(Fields& f) {
    f.field("mesh", mesh);
    f.field("primitive", primitive);
    f.field("material", material_);
    f.field("color", color);
}

void MeshRenderer::onEnable() { RenderWorld::current().add(*this); }
void MeshRenderer::onDisable() {
    // Uses the world noted in the slot, as RenderWorld::current() may be a different one by now.
    if (renderSlot.world) renderSlot.world->remove(*this);
}

}  // namespace sb
