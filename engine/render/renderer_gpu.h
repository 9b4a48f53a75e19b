/*
 * Holds the renderer's GL objects and turns engine data into buffers, textures and draws.
 * beginFrame picks the instance buffer for a frame, and cameraUniforms then carries the values
 * that useProgram sends to a mesh program when the camera serial differs. gpuMesh, gpuChunk and
 * bindTexture share one scheme: look up the copy by address, check through a weak reference that
 * it still belongs to the same object, and upload when the version differs. releaseExpired drops
 * copies whose source is gone. Quads take a separate path, gathered by pushQuad and sent by
 * drawQuads.
 */
#pragma once
// The renderer's GPU side, shared by its source files: the per-draw records, the programs and the
// cache of GPU copies (meshes, textures, static batches) with the per-frame instance buffers.
// Private to engine/render/renderer*.cpp.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/height_fog.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_world.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/static_batch.h"

#include "engine/render/renderer.h"

namespace sb {
namespace render_gpu {

// Which mesh program: bit 0 lighting per vertex, bit 1 world-space static batch.
enum MeshKind { PerObjectFragmentLit = 0, PerObjectVertexLit = 1, StaticFragmentLit = 2, StaticBaked = 3 };

// One float vertex attribute read from the bound array buffer, `offset` bytes into each vertex.
inline void floatAttribute(GLuint index, GLint components, GLsizei stride, std::size_t offset) {
    // Both calls write into the bound vertex array, and the pointer remembers the array buffer
    // bound at this moment, so bind both before calling.
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
}

// One instance as the mesh programs read it: the matrix columns go to attributes 3 to 6 and the
// tint to attribute 7 (see bindInstances).
struct Instance {
    float model[16];
    float tint[4];
};
// bindInstances uses this size as its stride and finds the tint 64 bytes in, so the layout must
// stay 16 + 4 floats without padding.
static_assert(sizeof(Instance) == 80);

struct QuadVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};

// The mesh programs and the quad program use the same fog names, so setFog serves both. A name
// that a program lacks gives -1, which glUniform calls ignore.
struct FogUniforms {
    GLint on, color, params, camera;
    void locate(GLuint p) {
        on = glGetUniformLocation(p, "uFogOn");
        color = glGetUniformLocation(p, "uFogColor");
        params = glGetUniformLocation(p, "uFog");
        camera = glGetUniformLocation(p, "uCameraPos");
    }
};

struct MeshProgram {
    GLuint id = 0;
    GLint viewProj, uvTransform, texture, color, emission, unlit, additive, lightDir, lightColor, sky, ground;
    FogUniforms fog;
    // Starts at 0 like CameraUniforms::serial, so a camera needs a nonzero serial before
    // useProgram will send anything.
    std::uint64_t camera = 0;  // the camera whose uniforms are set

    // Needs `id` to be a linked program already.
    void locate() {
        auto m = [&](const char* n) { return glGetUniformLocation(id, n); };
        viewProj = m("uViewProj");
        uvTransform = m("uUvTransform");
        texture = m("uTexture");
        color = m("uColor");
        emission = m("uEmission");
        unlit = m("uUnlit");
        additive = m("uAdditive");
        lightDir = m("uLightDir");
        lightColor = m("uLightColor");
        sky = m("uSky");
        ground = m("uGround");
        fog.locate(id);
    }
};

// What a camera sets on every mesh program it uses.
struct CameraUniforms {
    // useProgram compares only this number, so it has to change whenever one of the values below
    // does.
    std::uint64_t serial = 0;
    Mat4 viewProj{1};
    Vec3 toLight{0, 1, 0};
    Vec3 lightColor{1};
    Vec3 sky{1}, ground{1};
};

// A streamed vertex buffer that keeps its storage from frame to frame (a new allocation every frame
// costs page faults in a software driver). Each camera of a frame appends after the last one, so no
// draw of this frame sees its data overwritten; the storage grows by doubling.
struct StreamBuffer {
    GLuint id = 0;
    std::size_t capacity = 0;  // bytes
    std::size_t used = 0;      // bytes of this frame

    // Returns the offset of the bytes in the buffer (which is left bound to GL_ARRAY_BUFFER).
    std::size_t push(const void* data, std::size_t bytes) {
        glBindBuffer(GL_ARRAY_BUFFER, id);
        // With 16384 bytes of capacity and 16128 used, a push of 500 does not fit: the storage
        // grows to 32768, the data lands at offset 0 and `used` becomes 512. Offsets handed out
        // before a growth do not apply to the new storage, so draw from them before pushing again.
        if (used + bytes > capacity) {
            // Earlier draws of this frame keep the storage they were given.
            capacity = std::max({used + bytes, capacity * 2, std::size_t{16384}});
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
            used = 0;
        }
        const std::size_t at = used;
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
        // Rounds up so the next push starts on a multiple of 256: 80 bytes take 256, and 257 take
        // 512.
        used += (bytes + 255) / 256 * 256;
        return at;
    }
};

// Has no normal, because gpuChunk has already multiplied the light into `shade`.
struct BakedVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 shade;  // tint x light
};
static_assert(sizeof(BakedVertex) == 36);

// The light a baked batch was made with.
struct BakedLight {
    // gpuChunk compares these exactly, so the smallest change of light bakes a vertex-lit chunk
    // again. Other chunks keep the default values and are not affected.
    Vec3 toLight{0}, color{0}, sky{0}, ground{0};
    bool unlit = false;
    bool operator==(const BakedLight&) const = default;
};

struct Opaque {
    int kind;  // MeshKind
    const Mesh* mesh;
    // The form gpuMesh takes. It is the address of the shared pointer, not a copy, so that pointer
    // must stay in place until the draw.
    const std::shared_ptr<Mesh>* meshRef;
    const Material* material;
    float depth;  // front to back inside a group lets the depth test reject hidden pixels early
    Mat4 model;
    Vec4 tint;
};

struct Transparent {
    enum Kind { MeshItem, SpriteItem, ParticleItem } kind;
    int order;
    float depth;
    std::size_t index;  // creation-stable tie break
    // Untyped, so it can only be read together with `kind`.
    const void* item;
    Mat4 model;
    Vec4 tint;
};

inline Vec4 toVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }


}  // namespace render_gpu
using namespace render_gpu;  // a private header: the renderer's own files only

// The constructor and destructor both make GL calls, so the context must be current when an Impl
// is made and when it is destroyed.
struct Renderer::Impl {
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        std::uint64_t version = 0;
        // Weak, so the cache keeps no mesh alive, and comparing it with the caller's pointer shows
        // whether the address now belongs to another mesh.
        std::weak_ptr<Mesh> source;
    };
    struct GpuTexture {
        GLuint id = 0;
        // bindTexture uploads when this differs from the texture's version, so it relies on a
        // texture's own version not being 0.
        std::uint64_t version = 0;
        std::weak_ptr<Texture> source;
    };

    struct GpuChunk {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        std::uint64_t version = 0;
        BakedLight light;
        std::weak_ptr<StaticChunk> source;
    };

    // Indexed by MeshKind, in the order of the first four shader sources.
    MeshProgram programs[4];
    GLuint quadProgram = 0;
    CameraUniforms cameraUniforms;
    struct {
        GLint viewProj, texture, color, additive, farPlane;
        FogUniforms fog;
    } qu{};
    struct UiProgram {
        GLuint id = 0;
        GLint viewProj = -1, texture = -1;
    } uiPrograms[2];  // [textured]
    StreamBuffer instanceBuffers[2];  // alternate frames: a frame still being drawn keeps its data
    // Index into instanceBuffers, flipped between 0 and 1 by beginFrame.
    int frameParity = 0;
    bool inRender = false;
    bool uiWarmed = false;  // see warmUi (renderer_overlay.cpp)
    void warmUi(int width, int height);
    // The upload functions write through this without a null check, so set it before the first
    // gpuMesh, gpuChunk or bindTexture call.
    RenderStats* stats = nullptr;  // the renderer's, for the upload counts
    // While Renderer::countFill draws: the count, and its program (made on first use).
    FillCount* fill = nullptr;
    GLuint fillProgram = 0, fillVao = 0;
    GLint fillValue = -1;
    // Adds the fragments counted since the last mark to `pass` (renderer_fill.cpp).
    void fillMark(std::int64_t FillCount::*pass, const RenderTarget& target);
    GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    GLuint samplers[2][2] = {};  // [repeat][smooth]
    // Stands in for a texture that is missing or cannot be drawn, so shaders have something to
    // sample and the material's colour shows unchanged.
    std::shared_ptr<Texture> white = Texture::solid({1, 1, 1, 1});
    std::shared_ptr<Texture> particleDisc = Texture::softCircle(64);
    // The address is only a key and is not followed; `source` in the entry tells whether the
    // object still exists.
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::unordered_map<const StaticChunk*, GpuChunk> chunks;

    // Per-frame scratch.
    std::vector<Opaque> opaque;
    struct DrawGroup {
        float depth;  // of the nearest member
        std::size_t first, end;
    };
    std::vector<DrawGroup> groups;
    std::vector<MeshRenderer*> loose;  // renderers outside static batches, this frame
    std::vector<std::pair<float, const std::shared_ptr<StaticChunk>*>> visibleChunks;
    std::vector<Transparent> transparent;
    std::vector<Transparent> backgrounds;  // background sprites, drawn after the opaque pass
    std::vector<Instance> instances;
    // Filled anew by gpuChunk for each vertex-lit upload and kept as a member so its allocation is
    // reused.
    std::vector<BakedVertex> baked;
    std::vector<std::uint32_t> uiIndices;
    // pushQuad appends here and to quadIdx, and drawQuads leaves both filled. Clear the two
    // together before starting another batch, since the indices count from the start of this
    // vector.
    std::vector<QuadVertex> quadVerts;
    std::vector<std::uint32_t> quadIdx;
    std::vector<std::pair<float, std::size_t>> depthOrder;

    // One camera's pass, step by step (Renderer::renderCamera, renderer.cpp).
    struct CameraView;
    struct MaterialBinder;
    CameraView beginCamera(RenderWorld& rw, Camera& camera, RenderTarget& target);
    void collect(RenderWorld& rw, const CameraView& v, RenderStats& stats);
    void beginOpaque();
    void drawStaticBatches(const CameraView& v, MaterialBinder& bind, RenderStats& stats);
    void drawOpaque(bool batching, MaterialBinder& bind, RenderStats& stats);
    void drawBackgrounds(const CameraView& v, RenderStats& stats);
    void pushSprite(const SpriteRenderer& s, const Quat& camRot);
    void drawTransparent(const CameraView& v, RenderStats& stats);

    Impl() {
        // Linked from the same list the shader tests validate, so what is checked is what runs.
        const std::vector<ShaderProgramSource> sources = rendererShaderSources();
        // The order of the source list matters: 0 to 3 are the mesh kinds, 4 the quads, 5 the
        // textured UI and 6 the plain UI.
        for (int k = 0; k < 4; ++k) {
            programs[k].id = gl::link(sources[k].vertex.c_str(), sources[k].fragment.c_str(), sources[k].name.c_str());
            programs[k].locate();
        }
        quadProgram = gl::link(sources[4].vertex.c_str(), sources[4].fragment.c_str(), sources[4].name.c_str());
        auto q = [&](const char* n) { return glGetUniformLocation(quadProgram, n); };
        qu.viewProj = q("uViewProj");
        qu.texture = q("uTexture");
        qu.color = q("uColor");
        qu.additive = q("uAdditive");
        qu.farPlane = q("uFarPlane");
        qu.fog.locate(quadProgram);
        for (int t = 0; t < 2; ++t) {
            const ShaderProgramSource& src = sources[t ? 5 : 6];
            UiProgram& u = uiPrograms[t];
            u.id = gl::link(src.vertex.c_str(), src.fragment.c_str(), src.name.c_str());
            u.viewProj = glGetUniformLocation(u.id, "uViewProj");
            u.texture = glGetUniformLocation(u.id, "uTexture");
        }

        // Only names are made here; StreamBuffer::push gives them storage on first use.
        for (auto& b : instanceBuffers) glGenBuffers(1, &b.id);
        glGenVertexArrays(1, &quadVao);
        glGenBuffers(1, &quadVbo);
        glGenBuffers(1, &quadIbo);
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        // The vertex array records this index binding, and the attribute pointers below record the
        // vertex buffer. drawQuads can therefore replace the contents without describing the
        // layout again.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        floatAttribute(0, 3, sizeof(QuadVertex), offsetof(QuadVertex, position));
        floatAttribute(1, 2, sizeof(QuadVertex), offsetof(QuadVertex, uv));
        floatAttribute(2, 4, sizeof(QuadVertex), offsetof(QuadVertex, color));

        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glGenBuffers(1, &uiIbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
        floatAttribute(0, 2, sizeof(UiVertex), offsetof(UiVertex, pos));
        floatAttribute(1, 2, sizeof(UiVertex), offsetof(UiVertex, uv));
        floatAttribute(2, 4, sizeof(UiVertex), offsetof(UiVertex, color));
        // Left bound, the UI vertex array would take over the next index buffer that anyone binds.
        glBindVertexArray(0);

        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s) {
                GLuint& id = samplers[r][s];
                glGenSamplers(1, &id);
                // Neither filter uses mipmaps, which fits bindTexture uploading level 0 only.
                glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, s ? GL_LINEAR : GL_NEAREST);
                glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, s ? GL_LINEAR : GL_NEAREST);
                glSamplerParameteri(id, GL_TEXTURE_WRAP_S, r ? GL_REPEAT : GL_CLAMP_TO_EDGE);
                glSamplerParameteri(id, GL_TEXTURE_WRAP_T, r ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            }
        gl::check("setting up the renderer");
    }

    // Cached copies are freed whether or not their sources still live; the meshes, textures and
    // chunks themselves belong to others.
    ~Impl() {
        for (auto& [k, m] : meshes) freeMesh(m);
        for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
        for (auto& [k, c] : chunks) freeChunk(c);
        for (auto& p : programs) glDeleteProgram(p.id);
        glDeleteProgram(quadProgram);
        for (auto& u : uiPrograms) glDeleteProgram(u.id);
        if (fillProgram) glDeleteProgram(fillProgram);
        if (fillVao) glDeleteVertexArrays(1, &fillVao);
        GLuint buffers[] = {instanceBuffers[0].id, instanceBuffers[1].id, quadVbo, quadIbo, uiVbo, uiIbo};
        glDeleteBuffers(6, buffers);
        GLuint vaos[] = {quadVao, uiVao};
        glDeleteVertexArrays(2, vaos);
        for (auto& row : samplers) glDeleteSamplers(2, row);
    }

    // The names stay in the struct, so the caller must reset or erase the entry to avoid using or
    // deleting them again.
    static void freeMesh(GpuMesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }

    static void freeChunk(GpuChunk& c) {
        glDeleteVertexArrays(1, &c.vao);
        glDeleteBuffers(1, &c.vbo);
        glDeleteBuffers(1, &c.ibo);
    }

    // Returns the chunk's GPU copy, made or refreshed when its version or, for a vertex-lit chunk,
    // the camera's light has changed. It leaves no vertex array bound after an upload, so the
    // caller binds the one it draws with.
    GpuChunk& gpuChunk(const std::shared_ptr<StaticChunk>& chunk) {
        GpuChunk& g = chunks[chunk.get()];
        // The entry was made for a chunk that is gone and whose address a new one now has. Without
        // this check, equal versions would let the old geometry be drawn.
        if (g.vao && g.source.lock() != chunk) {
            freeChunk(g);
            g = {};
        }
        const CameraUniforms& c = cameraUniforms;
        BakedLight light;
        if (chunk->vertexLit) light = {c.toLight, c.lightColor, c.sky, c.ground, chunk->material().unlit};
        if (g.vao && g.version == chunk->version && g.light == light) return g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        // A change of light alone alters only the baked vertices, so the indices on the GPU are
        // kept.
        if (g.version != chunk->version || !g.indexCount) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk->indices.size() * 4), chunk->indices.data(),
                         GL_STATIC_DRAW);
            g.indexCount = static_cast<GLsizei>(chunk->indices.size());
        }
        g.source = chunk;
        g.version = chunk->version;
        g.light = light;
        ++stats->chunkUploads;
        if (chunk->vertexLit) {
            // The per-vertex light of the shaders, once for the batch.
            baked.resize(chunk->vertices.size());
            for (std::size_t i = 0; i < baked.size(); ++i) {
                const StaticVertex& v = chunk->vertices[i];
                Vec3 l(1.f);
                if (!light.unlit) {
                    const float diffuse = std::max(glm::dot(v.normal, light.toLight), 0.f);
                    // Sky and ground are mixed by how far the normal points up: y = 1 gives all
                    // sky, 0 an even half, -1 all ground. An upward normal under a light straight
                    // above, with sky 0.3 and light colour 0.7, gets 0.3 + 0.7 = 1.
                    l = glm::mix(light.ground, light.sky, v.normal.y * 0.5f + 0.5f) + light.color * diffuse;
                }
                // Light scales the colour only; the tint's alpha passes through.
                baked[i] = {v.position, v.uv, Vec4(Vec3(v.tint) * l, v.tint.w)};
            }
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(baked.size() * sizeof(BakedVertex)), baked.data(),
                         GL_STATIC_DRAW);
            stats->uploadBytes += static_cast<std::int64_t>(baked.size() * sizeof(BakedVertex));
            const GLsizei stride = sizeof(BakedVertex);
            // An earlier upload of this chunk with vertexLit off may have enabled the normal,
            // whose pointer still describes the larger StaticVertex layout.
            glDisableVertexAttribArray(1);
            floatAttribute(0, 3, stride, offsetof(BakedVertex, position));
            floatAttribute(2, 2, stride, offsetof(BakedVertex, uv));
            floatAttribute(3, 4, stride, offsetof(BakedVertex, shade));
        } else {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk->vertices.size() * sizeof(StaticVertex)),
                         chunk->vertices.data(), GL_STATIC_DRAW);
            stats->uploadBytes += static_cast<std::int64_t>(chunk->vertices.size() * sizeof(StaticVertex));
            const GLsizei stride = sizeof(StaticVertex);
            floatAttribute(0, 3, stride, offsetof(StaticVertex, position));
            floatAttribute(1, 3, stride, offsetof(StaticVertex, normal));
            floatAttribute(2, 2, stride, offsetof(StaticVertex, uv));
            floatAttribute(3, 4, stride, offsetof(StaticVertex, tint));
        }
        glBindVertexArray(0);
        return g;
    }

    // Works like gpuChunk but without light: the copy is reused until the mesh's version changes.
    // The vertices are rebuilt as 8 interleaved floats: position, normal, uv.
    GpuMesh& gpuMesh(const std::shared_ptr<Mesh>& mesh) {
        GpuMesh& g = meshes[mesh.get()];
        if (g.vao && g.source.lock() != mesh) {  // the address was reused by another mesh
            freeMesh(g);
            g = {};
        }
        if (g.vao && g.version == mesh->version) return g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        g.source = mesh;
        g.version = mesh->version;
        const Mesh& m = *mesh;
        std::vector<float> data;
        data.reserve(m.positions.size() * 8);
        for (std::size_t i = 0; i < m.positions.size(); ++i) {
            // A mesh may have fewer normals or uvs than positions; the gaps get an upward normal
            // and uv 0, so reads stay within the arrays.
            Vec3 n = i < m.normals.size() ? m.normals[i] : Vec3(0, 1, 0);
            Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
            data.insert(data.end(), {m.positions[i].x, m.positions[i].y, m.positions[i].z, n.x, n.y, n.z, uv.x, uv.y});
        }
        std::vector<std::uint32_t> idx;
        idx.reserve(m.indices.size());
        // Indices past the last position are left out, so the GPU is not asked for vertices beyond
        // the buffer.
        for (auto i : m.indices)
            if (i < m.positions.size()) idx.push_back(i);
        // Cuts the list to whole triangles: 7 indices left become 6.
        idx.resize(idx.size() / 3 * 3);
        g.indexCount = static_cast<GLsizei>(idx.size());
        ++stats->meshUploads;
        stats->uploadBytes += static_cast<std::int64_t>(data.size() * sizeof(float) + idx.size() * 4);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        floatAttribute(0, 3, stride, 0);
        floatAttribute(1, 3, stride, 3 * sizeof(float));
        floatAttribute(2, 2, stride, 6 * sizeof(float));
        // Attributes 3 to 7 advance once per instance, not per vertex. Only the divisor is stored
        // here; bindInstances or constantInstance supplies the data before the draw.
        for (int i = 3; i <= 7; ++i) glVertexAttribDivisor(i, 1);
        glBindVertexArray(0);
        return g;
    }

    // Its pixels are here, or were released after this renderer uploaded the same version.
    bool drawable(const std::shared_ptr<Texture>& tex) const {
        if (!tex || tex->width <= 0 || tex->height <= 0) return false;
        // Four bytes a pixel, so a 64 x 64 texture needs exactly 16384.
        if (tex->rgba.size() == static_cast<std::size_t>(tex->width) * tex->height * 4) return true;
        // An empty pixel array is accepted only for a texture that gives its pixels up, and then
        // only if the cache holds this same texture at this version.
        if (!tex->releaseAfterUpload || !tex->rgba.empty()) return false;
        auto it = textures.find(tex.get());
        return it != textures.end() && it->second.id && it->second.version == tex->version &&
               it->second.source.lock() == tex;
    }

    // Binds the texture, or white in its place, to unit 0 and uploads it first if its version is
    // new.
    void bindTexture(const std::shared_ptr<Texture>& tex, bool repeat) {
        const std::shared_ptr<Texture>& t = drawable(tex) ? tex : white;
        GpuTexture& g = textures[t.get()];
        if (g.id && g.source.lock() != t) {
            glDeleteTextures(1, &g.id);
            g = {};
        }
        glActiveTexture(GL_TEXTURE0);
        if (!g.id) glGenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        if (g.version != t->version) {
            g.version = t->version;
            g.source = t;
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
            ++stats->textureUploads;
            stats->uploadBytes += static_cast<std::int64_t>(t->rgba.size());
            // Swapping with an empty vector returns the memory, which clear() would not. From here
            // on drawable() accepts the texture through its cache entry.
            if (t->releaseAfterUpload) std::vector<std::uint8_t>().swap(t->rgba);
        }
        // Sampler state overrides the texture's own, so one texture can repeat on a mesh and be
        // clamped on a quad. Either the caller or the texture can ask for repeat.
        glBindSampler(0, samplers[repeat || t->repeat ? 1 : 0][t->smooth ? 1 : 0]);
    }

    // Once per rendered frame: static batches follow the world's renderers (or dissolve with batching
    // off), and the other buffer of the instance pair takes this frame's instances.
    void beginFrame(RenderWorld& rw) {
        loose.clear();
        if (rw.batching) rw.staticBatches().update(rw.meshRenderers(), loose, !fill);
        else rw.staticBatches().clear();
        frameParity ^= 1;
        // Starts over in the storage already allocated, so instances pushed before this call would
        // be overwritten.
        instanceBuffers[frameParity].used = 0;
    }

    // Frees the copies whose source object no longer exists. erase returns the next entry, so the
    // loops step forward themselves only when they keep one.
    void releaseExpired() {
        for (auto it = chunks.begin(); it != chunks.end();)
            if (it->second.source.expired()) {
                freeChunk(it->second);
                it = chunks.erase(it);
            } else {
                ++it;
            }
        for (auto it = meshes.begin(); it != meshes.end();)
            if (it->second.source.expired()) {
                freeMesh(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        for (auto it = textures.begin(); it != textures.end();)
            if (it->second.source.expired() && it->first != white.get()) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
    }

    static void setFog(const FogUniforms& u, const HeightFog* fog, bool wanted, const Vec3& eye) {
        bool on = fog && wanted;
        // Sent even without fog, because the program still holds the value from its previous draw.
        glUniform1i(u.on, on ? 1 : 0);
        glUniform3f(u.camera, eye.x, eye.y, eye.z);
        if (!fog) return;
        glUniform4f(u.color, fog->color.r, fog->color.g, fog->color.b, fog->color.a);
        // Negative density and falloff are raised to 0; baseline and start distance go through as
        // they are.
        glUniform4f(u.params, std::max(fog->density, 0.f), std::max(fog->heightFalloff, 0.f), fog->baseline, fog->startDistance);
    }

    static void setBlend(BlendMode mode) {
        if (mode == BlendMode::Opaque) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            return;
        }
        glEnable(GL_BLEND);
        // Blended surfaces are tested against depth but do not write it, so they cannot hide what
        // is drawn later. The mask also blocks clearing the depth buffer, so turn it back on
        // before such a clear.
        glDepthMask(GL_FALSE);
        // Additive adds colour and leaves the target's alpha alone; the other case builds coverage
        // up. A source alpha of 0.5 over a target alpha of 0.5 gives 0.5 here and 0.5 + 0.5 x 0.5
        // = 0.75 below.
        if (mode == BlendMode::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    static void setCull(bool doubleSided) {
        if (doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
    }

    // Makes a mesh program current with this camera's uniforms.
    MeshProgram& useProgram(int kind) {
        MeshProgram& p = programs[kind];
        glUseProgram(p.id);
        const CameraUniforms& c = cameraUniforms;
        // Uniforms stay with their program, so going back to one already used by this camera sends
        // nothing again.
        if (p.camera != c.serial) {
            p.camera = c.serial;
            glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &c.viewProj[0][0]);
            glUniform1i(p.texture, 0);
            glUniform3f(p.lightDir, c.toLight.x, c.toLight.y, c.toLight.z);
            glUniform3f(p.lightColor, c.lightColor.x, c.lightColor.y, c.lightColor.z);
            glUniform3f(p.sky, c.sky.x, c.sky.y, c.sky.z);
            glUniform3f(p.ground, c.ground.x, c.ground.y, c.ground.z);
        }
        return p;
    }

    // glUniform writes to the current program, so `p` must be the one useProgram just returned.
    void setMaterial(const MeshProgram& p, const Material& m, const HeightFog* fog, const Vec3& eye) {
        glUniform4f(p.color, m.color.r, m.color.g, m.color.b, m.color.a);
        glUniform3f(p.emission, m.emission.r, m.emission.g, m.emission.b);
        glUniform4f(p.uvTransform, m.tiling.x, m.tiling.y, m.offset.x, m.offset.y);
        glUniform1i(p.unlit, m.unlit ? 1 : 0);
        glUniform1i(p.additive, m.blend == BlendMode::Additive ? 1 : 0);
        setFog(p.fog, fog, m.fog, eye);
        bindTexture(m.mainTexture.ptr, true);
        setCull(m.doubleSided);
    }

    // Needs the mesh's vertex array bound, since the pointers are stored there. The starting
    // instance is chosen by moving the pointers: offset 256 and first 3 give 256 + 3 x 80 = 496.
    void bindInstances(std::size_t offset, std::size_t first) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffers[frameParity].id);
        const std::size_t base = offset + first * sizeof(Instance);
        for (GLuint i = 0; i < 4; ++i) floatAttribute(3 + i, 4, sizeof(Instance), base + 16 * i);
        floatAttribute(7, 4, sizeof(Instance), base + 64);
    }

    // Gives a single draw its matrix and tint without a buffer: with the arrays off, GL reads
    // these constant values for every vertex. The arrays are switched off in the bound vertex
    // array, and bindInstances turns them on again.
    static void constantInstance(const Mat4& m, const Vec4& tint) {
        for (int i = 0; i < 4; ++i) {
            glDisableVertexAttribArray(3 + i);
            glVertexAttrib4fv(3 + i, &m[i][0]);
        }
        glDisableVertexAttribArray(7);
        glVertexAttrib4fv(7, &tint[0]);
    }

    // The quads pushed so far in one draw; `blend` Opaque draws them unblended (backgrounds).
    void drawQuads(const std::shared_ptr<Texture>& tex, const Color& color, BlendMode blend, bool fogWanted,
                   const HeightFog* fog, const Vec3& eye, RenderStats& stats) {
        // Past this point the quad program must be current, because the uniforms below are set on
        // it.
        if (quadIdx.empty()) return;
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        // Giving the whole buffer new contents leaves earlier draws with the data they were issued
        // with.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVerts.size() * sizeof(QuadVertex)), quadVerts.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadIdx.size() * 4), quadIdx.data(), GL_STREAM_DRAW);
        glUniform4f(qu.color, color.r, color.g, color.b, color.a);
        glUniform1i(qu.additive, blend == BlendMode::Additive ? 1 : 0);
        setFog(qu.fog, fog, fogWanted, eye);
        bindTexture(tex, false);
        if (blend == BlendMode::Opaque) {
            glDisable(GL_BLEND);
            // Unlike setBlend(Opaque), this keeps depth writes off, so a background leaves no
            // depth behind.
            glDepthMask(GL_FALSE);
        } else {
            setBlend(blend);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadIdx.size()), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(quadIdx.size() / 3);
    }

    void pushQuad(const Vec3 corners[4], const Vec4& uv, const Vec4& color) {
        // Indices are absolute, so many quads share one draw: the second quad has base 4 and adds
        // 4, 5, 6 and 4, 6, 7.
        auto base = static_cast<std::uint32_t>(quadVerts.size());
        // corners: bottom left, top left, top right, bottom right; uv: u0, v0 (top), u1, v1 (bottom)
        quadVerts.push_back({corners[0], {uv.x, uv.w}, color});
        quadVerts.push_back({corners[1], {uv.x, uv.y}, color});
        quadVerts.push_back({corners[2], {uv.z, uv.y}, color});
        quadVerts.push_back({corners[3], {uv.z, uv.w}, color});
        quadIdx.insert(quadIdx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
};

}  // namespace sb
