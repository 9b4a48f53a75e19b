#pragma once
// PictureRecord: tells whether a frame would look exactly like the last one recorded, so the window
// can keep the picture it shows instead of drawing the same one again.
//
// It writes down, byte for byte, everything the renderer reads to draw a frame (renderer.h): the
// target's size; per camera (in drawing order) its settings, pose and fog; the lighting and the
// light; every listed mesh renderer, sprite renderer and particle system that is drawn (pose, mesh
// and its version, material values, tint, layer; each particle's place, size, turn and colour); and
// the UI overlay's draw list (vertices, indices, batches, textures and their versions). Static
// batches are made from the mesh renderers, so their looks are in it too. Under an opaque UI
// rectangle over the whole screen (an untextured one, or one whose texture has no transparent pixel)
// only what is drawn from it on is recorded: the rest cannot show. Two frames with the same record
// draw the same picture.
//
// A comparison rather than a change counter: most of what a picture is made of is plain fields that
// game code writes directly (a tint, a camera's background, a tweened colour), which no counter would
// see. Meshes and textures are recorded by address and version; the record holds weak references to
// them, so a freed one whose address is taken by a new object counts as a change.
//
// Anything the renderer comes to read must be recorded here too, or a frame showing only that change
// would be skipped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace sb {

class World;
class RenderTarget;
struct Material;
struct Texture;
struct Sprite;
struct Mesh;
struct UiDrawList;

class PictureRecord {
public:
    // Records the frame `world` would draw into a `width` x `height` target; true when it differs
    // from the record of the last call (always on the first call, and after `forget()`).
    bool update(World& world, int width, int height);
    void forget() { valid_ = false; }
    std::size_t size() const { return lastUsed_; }  // bytes of the last record

private:
    template <class T>
    void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (used_ + sizeof(T) > now_.size()) grow(sizeof(T));
        std::memcpy(now_.data() + used_, &v, sizeof(T));
        used_ += sizeof(T);
    }
    void grow(std::size_t n);
    void putBytes(const void* data, std::size_t n);
    void putFlag(bool b) { put(static_cast<std::uint8_t>(b)); }
    void putTexture(const std::shared_ptr<Texture>& t);
    void putMesh(const std::shared_ptr<Mesh>& m);
    void putMaterial(const Material* m);
    void putSprite(const std::shared_ptr<Sprite>& s);
    void hold(std::weak_ptr<const void> p) { nowHeld_.push_back(std::move(p)); }

    // The last UI rectangle drawn over the whole screen with nothing showing through: batch and the
    // position of its first index.
    struct Cover {
        bool found = false;
        std::size_t batch = 0, index = 0;
    };
    Cover findCover(const UiDrawList& ui, int width, int height);
    // Every pixel at full alpha (null: drawn white); remembered per texture version.
    bool opaque(const std::shared_ptr<Texture>& t);
    void putWorld(World& world);
    void putUi(const UiDrawList& ui, const Cover& cover);

    struct Opacity {
        std::weak_ptr<const void> held;
        const Texture* texture;
        std::uint64_t version;
        bool opaque;
    };
    std::vector<Opacity> opacity_;

    std::vector<std::uint8_t> now_, last_;  // records in their first `used_` / `lastUsed_` bytes
    std::size_t used_ = 0, lastUsed_ = 0;
    std::vector<std::weak_ptr<const void>> nowHeld_, lastHeld_;
    bool valid_ = false;
};

}  // namespace sb
