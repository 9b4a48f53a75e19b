#include "engine/render/renderer.h"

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

namespace sb {
namespace {

#define SB_FOG_GLSL                                                                  \
    "uniform int uFogOn;\n"                                                          \
    "uniform vec4 uFogColor;\n"                                                      \
    "uniform vec4 uFog;\n" /* density, height falloff, baseline, start distance */   \
    "uniform vec3 uCameraPos;\n"                                                     \
    "float fogAmount(vec3 p) {\n"                                                    \
    "    if (uFogOn == 0) return 0.0;\n"                                             \
    "    float d = length(p - uCameraPos);\n"                                        \
    "    float a = 1.0 - exp(-uFog.x * max(d - uFog.w, 0.0));\n"                     \
    "    float h = exp(-uFog.y * max(p.y - uFog.z, 0.0));\n"                         \
    "    return clamp(uFogColor.a * a * h, 0.0, 1.0);\n"                             \
    "}\n"

// One source for the four mesh programs (see MeshKind): objects drawn on their own or instanced, with
// their matrix per instance, or static batches already in world space; lit per fragment, or per vertex
// where that is exact (flat faces, single-sided: the three vertices of a triangle share its normal, and
// only front faces are drawn). Lighting per vertex leaves fewer values to interpolate per triangle; a
// static batch lit per vertex has its light baked in (tint x light per vertex, redone when the light
// changes), so its vertex shader only places the vertex.
const char* kMeshVertexBody = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
#if WORLD_SPACE && VERTEX_LIGHT
layout(location = 3) in vec4 aShade;
#elif WORLD_SPACE
layout(location = 3) in vec4 aTint;
#else
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aTint;
#endif
uniform mat4 uViewProj;
uniform vec4 uUvTransform;
out vec3 vWorld;
out vec2 vUv;
#if VERTEX_LIGHT && !WORLD_SPACE
uniform int uUnlit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
#endif
#if VERTEX_LIGHT
out vec4 vShade;
#else
out vec3 vNormal;
out vec4 vTint;
#endif
void main() {
#if WORLD_SPACE
    vec4 world = vec4(aPosition, 1.0);
#if !VERTEX_LIGHT
    vec3 normal = aNormal;
#endif
#else
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    mat3 m = mat3(model);
    // Inverse transpose of rotation x scale: divide by the squared axis lengths.
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vec3 normal = m * (aNormal / max(s2, vec3(1e-12)));
#endif
    vWorld = world.xyz;
    vUv = aUv * uUvTransform.xy + uUvTransform.zw;
#if VERTEX_LIGHT && WORLD_SPACE
    vShade = aShade;
#elif VERTEX_LIGHT
    vec3 light = vec3(1.0);
    if (uUnlit == 0) {
        vec3 n = normalize(normal);
        float diffuse = max(dot(n, uLightDir), 0.0);
        light = mix(uGround, uSky, n.y * 0.5 + 0.5) + uLightColor * diffuse;
    }
    vShade = vec4(aTint.rgb * light, aTint.a);
#else
    vNormal = normal;
    vTint = aTint;
#endif
    gl_Position = uViewProj * world;
}
)";

const char* kMeshFragmentBody = R"(
in vec3 vWorld;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uAdditive;
#if VERTEX_LIGHT
in vec4 vShade;
#else
in vec3 vNormal;
in vec4 vTint;
uniform int uUnlit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
#endif
out vec4 fragColor;
void main() {
#if VERTEX_LIGHT
    vec4 albedo = texture(uTexture, vUv) * uColor;
    vec3 c = albedo.rgb * vShade.rgb;
    float alpha = albedo.a * vShade.a;
#else
    vec4 albedo = texture(uTexture, vUv) * uColor * vTint;
    vec3 c = albedo.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float diffuse = max(dot(n, uLightDir), 0.0);
        vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
        c = albedo.rgb * (ambient + uLightColor * diffuse);
    }
    float alpha = albedo.a;
#endif
    c += uEmission;
    float f = fogAmount(vWorld);
    c = uAdditive == 1 ? c * (1.0 - f) : mix(c, uFogColor.rgb, f);
    fragColor = vec4(c, alpha);
}
)";

// Which mesh program: bit 0 lighting per vertex, bit 1 world-space static batch.
enum MeshKind { PerObjectFragmentLit = 0, PerObjectVertexLit = 1, StaticFragmentLit = 2, StaticBaked = 3 };

std::string meshVertexSource(int kind) {
    return std::string("#version 300 es\n#define WORLD_SPACE ") + (kind & 2 ? "1" : "0") + "\n#define VERTEX_LIGHT " +
           (kind & 1 ? "1" : "0") + "\n" + kMeshVertexBody;
}

std::string meshFragmentSource(int kind) {
    return std::string("#version 300 es\nprecision highp float;\n#define VERTEX_LIGHT ") + (kind & 1 ? "1" : "0") +
           "\n" SB_FOG_GLSL + kMeshFragmentBody;
}

const char* kQuadVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
void main() {
    vWorld = aPosition;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* kQuadFragment = "#version 300 es\nprecision highp float;\n" SB_FOG_GLSL R"(
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform int uAdditive;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTexture, vUv) * vColor * uColor;
    float f = fogAmount(vWorld);
    c.rgb = uAdditive == 1 ? c.rgb * (1.0 - f) : mix(c.rgb, uFogColor.rgb, f);
    fragColor = c;
}
)";

// One float vertex attribute read from the bound array buffer, `offset` bytes into each vertex.
void floatAttribute(GLuint index, GLint components, GLsizei stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
}

struct Instance {
    float model[16];
    float tint[4];
};
static_assert(sizeof(Instance) == 80);

struct QuadVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};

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
    std::uint64_t camera = 0;  // the camera whose uniforms are set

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
        if (used + bytes > capacity) {
            // Earlier draws of this frame keep the storage they were given.
            capacity = std::max({used + bytes, capacity * 2, std::size_t{16384}});
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
            used = 0;
        }
        const std::size_t at = used;
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
        used += (bytes + 255) / 256 * 256;
        return at;
    }
};

struct BakedVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 shade;  // tint x light
};
static_assert(sizeof(BakedVertex) == 36);

// The light a baked batch was made with.
struct BakedLight {
    Vec3 toLight{0}, color{0}, sky{0}, ground{0};
    bool unlit = false;
    bool operator==(const BakedLight&) const = default;
};

struct Opaque {
    int kind;  // MeshKind
    const Mesh* mesh;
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
    const void* item;
    Mat4 model;
    Vec4 tint;
};

Vec4 toVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

std::vector<ShaderProgramSource> rendererShaderSources() {
    static const char* names[4] = {"mesh", "mesh (lit per vertex)", "static batch", "static batch (light baked)"};
    std::vector<ShaderProgramSource> out;
    for (int k = 0; k < 4; ++k) out.push_back({names[k], meshVertexSource(k), meshFragmentSource(k)});
    out.push_back({"quad", kQuadVertex, kQuadFragment});
    return out;
}

struct Renderer::Impl {
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        std::uint64_t version = 0;
        std::weak_ptr<Mesh> source;
    };
    struct GpuTexture {
        GLuint id = 0;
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

    MeshProgram programs[4];
    GLuint quadProgram = 0;
    CameraUniforms cameraUniforms;
    struct {
        GLint viewProj, texture, color, additive;
        FogUniforms fog;
    } qu{};
    StreamBuffer instanceBuffers[2];  // alternate frames: a frame still being drawn keeps its data
    int frameParity = 0;
    bool inRender = false;
    GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    GLuint samplers[2][2] = {};  // [repeat][smooth]
    std::shared_ptr<Texture> white = Texture::solid({1, 1, 1, 1});
    std::shared_ptr<Texture> particleDisc = Texture::softCircle(64);
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::unordered_map<const StaticChunk*, GpuChunk> chunks;

    // Per-frame scratch.
    std::vector<Opaque> opaque;
    std::vector<MeshRenderer*> loose;  // renderers outside static batches, this frame
    std::vector<std::pair<float, const std::shared_ptr<StaticChunk>*>> visibleChunks;
    std::vector<Transparent> transparent;
    std::vector<Instance> instances;
    std::vector<BakedVertex> baked;
    std::vector<std::uint32_t> uiIndices;
    std::vector<QuadVertex> quadVerts;
    std::vector<std::uint32_t> quadIdx;
    std::vector<std::pair<float, std::size_t>> depthOrder;

    Impl() {
        // Linked from the same list the shader tests validate, so what is checked is what runs.
        const std::vector<ShaderProgramSource> sources = rendererShaderSources();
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
        qu.fog.locate(quadProgram);

        for (auto& b : instanceBuffers) glGenBuffers(1, &b.id);
        glGenVertexArrays(1, &quadVao);
        glGenBuffers(1, &quadVbo);
        glGenBuffers(1, &quadIbo);
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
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
        glBindVertexArray(0);

        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s) {
                GLuint& id = samplers[r][s];
                glGenSamplers(1, &id);
                glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, s ? GL_LINEAR : GL_NEAREST);
                glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, s ? GL_LINEAR : GL_NEAREST);
                glSamplerParameteri(id, GL_TEXTURE_WRAP_S, r ? GL_REPEAT : GL_CLAMP_TO_EDGE);
                glSamplerParameteri(id, GL_TEXTURE_WRAP_T, r ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            }
        gl::check("setting up the renderer");
    }

    ~Impl() {
        for (auto& [k, m] : meshes) freeMesh(m);
        for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
        for (auto& [k, c] : chunks) freeChunk(c);
        for (auto& p : programs) glDeleteProgram(p.id);
        glDeleteProgram(quadProgram);
        GLuint buffers[] = {instanceBuffers[0].id, instanceBuffers[1].id, quadVbo, quadIbo, uiVbo, uiIbo};
        glDeleteBuffers(6, buffers);
        GLuint vaos[] = {quadVao, uiVao};
        glDeleteVertexArrays(2, vaos);
        for (auto& row : samplers) glDeleteSamplers(2, row);
    }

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

    GpuChunk& gpuChunk(const std::shared_ptr<StaticChunk>& chunk) {
        GpuChunk& g = chunks[chunk.get()];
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
        if (g.version != chunk->version || !g.indexCount) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk->indices.size() * 4), chunk->indices.data(),
                         GL_STATIC_DRAW);
            g.indexCount = static_cast<GLsizei>(chunk->indices.size());
        }
        g.source = chunk;
        g.version = chunk->version;
        g.light = light;
        if (chunk->vertexLit) {
            // The per-vertex light of the shaders, once for the batch.
            baked.resize(chunk->vertices.size());
            for (std::size_t i = 0; i < baked.size(); ++i) {
                const StaticVertex& v = chunk->vertices[i];
                Vec3 l(1.f);
                if (!light.unlit) {
                    const float diffuse = std::max(glm::dot(v.normal, light.toLight), 0.f);
                    l = glm::mix(light.ground, light.sky, v.normal.y * 0.5f + 0.5f) + light.color * diffuse;
                }
                baked[i] = {v.position, v.uv, Vec4(Vec3(v.tint) * l, v.tint.w)};
            }
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(baked.size() * sizeof(BakedVertex)), baked.data(),
                         GL_STATIC_DRAW);
            const GLsizei stride = sizeof(BakedVertex);
            glDisableVertexAttribArray(1);
            floatAttribute(0, 3, stride, offsetof(BakedVertex, position));
            floatAttribute(2, 2, stride, offsetof(BakedVertex, uv));
            floatAttribute(3, 4, stride, offsetof(BakedVertex, shade));
        } else {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunk->vertices.size() * sizeof(StaticVertex)),
                         chunk->vertices.data(), GL_STATIC_DRAW);
            const GLsizei stride = sizeof(StaticVertex);
            floatAttribute(0, 3, stride, offsetof(StaticVertex, position));
            floatAttribute(1, 3, stride, offsetof(StaticVertex, normal));
            floatAttribute(2, 2, stride, offsetof(StaticVertex, uv));
            floatAttribute(3, 4, stride, offsetof(StaticVertex, tint));
        }
        glBindVertexArray(0);
        return g;
    }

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
            Vec3 n = i < m.normals.size() ? m.normals[i] : Vec3(0, 1, 0);
            Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
            data.insert(data.end(), {m.positions[i].x, m.positions[i].y, m.positions[i].z, n.x, n.y, n.z, uv.x, uv.y});
        }
        std::vector<std::uint32_t> idx;
        idx.reserve(m.indices.size());
        for (auto i : m.indices)
            if (i < m.positions.size()) idx.push_back(i);
        idx.resize(idx.size() / 3 * 3);
        g.indexCount = static_cast<GLsizei>(idx.size());
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        floatAttribute(0, 3, stride, 0);
        floatAttribute(1, 3, stride, 3 * sizeof(float));
        floatAttribute(2, 2, stride, 6 * sizeof(float));
        for (int i = 3; i <= 7; ++i) glVertexAttribDivisor(i, 1);
        glBindVertexArray(0);
        return g;
    }

    // Its pixels are here, or were released after this renderer uploaded the same version.
    bool drawable(const std::shared_ptr<Texture>& tex) const {
        if (!tex || tex->width <= 0 || tex->height <= 0) return false;
        if (tex->rgba.size() == static_cast<std::size_t>(tex->width) * tex->height * 4) return true;
        if (!tex->releaseAfterUpload || !tex->rgba.empty()) return false;
        auto it = textures.find(tex.get());
        return it != textures.end() && it->second.id && it->second.version == tex->version &&
               it->second.source.lock() == tex;
    }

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
            if (t->releaseAfterUpload) std::vector<std::uint8_t>().swap(t->rgba);
        }
        glBindSampler(0, samplers[repeat || t->repeat ? 1 : 0][t->smooth ? 1 : 0]);
    }

    // Once per rendered frame: static batches follow the world's renderers (or dissolve with batching
    // off), and the other buffer of the instance pair takes this frame's instances.
    void beginFrame(RenderWorld& rw) {
        loose.clear();
        if (rw.batching) rw.staticBatches().update(rw.meshRenderers(), loose);
        else rw.staticBatches().clear();
        frameParity ^= 1;
        instanceBuffers[frameParity].used = 0;
    }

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
        glUniform1i(u.on, on ? 1 : 0);
        glUniform3f(u.camera, eye.x, eye.y, eye.z);
        if (!fog) return;
        glUniform4f(u.color, fog->color.r, fog->color.g, fog->color.b, fog->color.a);
        glUniform4f(u.params, std::max(fog->density, 0.f), std::max(fog->heightFalloff, 0.f), fog->baseline, fog->startDistance);
    }

    static void setBlend(BlendMode mode) {
        if (mode == BlendMode::Opaque) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            return;
        }
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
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

    void bindInstances(std::size_t offset, std::size_t first) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffers[frameParity].id);
        const std::size_t base = offset + first * sizeof(Instance);
        for (GLuint i = 0; i < 4; ++i) floatAttribute(3 + i, 4, sizeof(Instance), base + 16 * i);
        floatAttribute(7, 4, sizeof(Instance), base + 64);
    }

    static void constantInstance(const Mat4& m, const Vec4& tint) {
        for (int i = 0; i < 4; ++i) {
            glDisableVertexAttribArray(3 + i);
            glVertexAttrib4fv(3 + i, &m[i][0]);
        }
        glDisableVertexAttribArray(7);
        glVertexAttrib4fv(7, &tint[0]);
    }

    void drawQuads(const std::shared_ptr<Texture>& tex, const Color& color, BlendMode blend, bool fogWanted,
                   const HeightFog* fog, const Vec3& eye, RenderStats& stats) {
        if (quadIdx.empty()) return;
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVerts.size() * sizeof(QuadVertex)), quadVerts.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadIdx.size() * 4), quadIdx.data(), GL_STREAM_DRAW);
        glUniform4f(qu.color, color.r, color.g, color.b, color.a);
        glUniform1i(qu.additive, blend == BlendMode::Additive ? 1 : 0);
        setFog(qu.fog, fog, fogWanted, eye);
        bindTexture(tex, false);
        setBlend(blend == BlendMode::Opaque ? BlendMode::Transparent : blend);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadIdx.size()), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(quadIdx.size() / 3);
    }

    void pushQuad(const Vec3 corners[4], const Vec4& uv, const Vec4& color) {
        auto base = static_cast<std::uint32_t>(quadVerts.size());
        // corners: bottom left, top left, top right, bottom right; uv: u0, v0 (top), u1, v1 (bottom)
        quadVerts.push_back({corners[0], {uv.x, uv.w}, color});
        quadVerts.push_back({corners[1], {uv.x, uv.y}, color});
        quadVerts.push_back({corners[2], {uv.z, uv.y}, color});
        quadVerts.push_back({corners[3], {uv.z, uv.w}, color});
        quadIdx.insert(quadIdx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
};

Renderer::Renderer() {
    if (!glGetString(GL_VERSION)) throw RenderError("no current GL context");
    impl_ = std::make_unique<Impl>();
}

Renderer::~Renderer() = default;

void Renderer::render(World& world, RenderTarget& target) {
    stats_ = {};
    auto& rw = RenderWorld::of(world);
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    glViewport(0, 0, target.width(), target.height());
    auto cams = rw.camerasInOrder();
    if (cams.empty()) {
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    impl_->beginFrame(rw);
    impl_->inRender = true;
    for (auto* cam : cams) renderCamera(world, *cam, target);
    impl_->inRender = false;
    if (const auto* slot = world.findExt<OverlaySlot>())
        if (slot->overlay) drawUi(slot->overlay->overlayDrawList(), target);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    impl_->releaseExpired();
}

void Renderer::renderCamera(World& world, Camera& camera, RenderTarget& target) {
    Impl& d = *impl_;
    auto& rw = RenderWorld::of(world);
    if (!d.inRender) d.beginFrame(rw);
    const int w = target.width(), h = target.height();
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);

    GLbitfield clear = 0;
    if (camera.clearFlags == CameraClear::SolidColor) {
        const Color& c = camera.backgroundColor;
        glClearColor(c.r, c.g, c.b, 1);
        clear |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (camera.clearFlags == CameraClear::DepthOnly) {
        clear |= GL_DEPTH_BUFFER_BIT;
    }
    glDepthMask(GL_TRUE);
    if (clear) glClear(clear);

    const Mat4 view = camera.viewMatrix();
    const Mat4 proj = camera.projectionMatrix(h > 0 ? static_cast<float>(w) / h : 1.f);
    const Mat4 viewProj = proj * view;
    const Frustum frustum = Frustum::fromMatrix(viewProj);
    const Transform& camT = camera.transform();
    const Vec3 eye = camT.position();
    const Quat camRot = camT.rotation();
    const Vec3 camForward = camRot * Vec3(0, 0, 1);
    const Vec3 camRight = camRot * Vec3(1, 0, 0);
    const Vec3 camUp = camRot * Vec3(0, 1, 0);
    const HeightFog* fog = rw.fogFor(&camera);

    Vec3 lightDir = rw.lighting.direction;
    Color lightColor = rw.lighting.color;
    float intensity = rw.lighting.intensity;
    if (const Light* l = rw.light()) {
        lightDir = l->transform().forward();
        lightColor = l->color;
        intensity = l->intensity;
    }
    lightDir = glm::length(lightDir) > 0 ? glm::normalize(lightDir) : Vec3(0, -1, 0);
    static std::uint64_t cameraSerial = 0;
    CameraUniforms& cu = d.cameraUniforms;
    cu.serial = ++cameraSerial;
    cu.viewProj = viewProj;
    cu.toLight = -lightDir;
    cu.lightColor = Vec3(lightColor.r, lightColor.g, lightColor.b) * intensity;
    cu.sky = {rw.lighting.ambientSky.r, rw.lighting.ambientSky.g, rw.lighting.ambientSky.b};
    cu.ground = {rw.lighting.ambientGround.r, rw.lighting.ambientGround.g, rw.lighting.ambientGround.b};

    const Material& defaultMaterial = defaultMeshMaterial();
    auto layerSeen = [&](int layer) { return (camera.cullingMask & (1u << (layer & 31))) != 0; };

    // ---- collect ----
    d.opaque.clear();
    d.transparent.clear();
    d.visibleChunks.clear();
    std::size_t order = 0;
    for (auto* r : rw.batching ? d.loose : rw.meshRenderers()) {
        if (!r->isActiveAndEnabled()) continue;
        if (!layerSeen(r->gameObject().layer)) continue;
        const auto& mesh = r->resolvedMesh();
        if (!mesh || mesh->indices.empty()) continue;
        const Mat4& model = r->transform().localToWorld();
        Vec3 lo, hi;
        transformBounds(model, mesh->boundsMin, mesh->boundsMax, lo, hi);
        if (!frustum.intersects(lo, hi)) {
            ++stats_.culled;
            continue;
        }
        const Material* mat = r->sharedMaterial() ? r->sharedMaterial() : &defaultMaterial;
        Vec4 tint = toVec4(r->color);
        if (mat->transparent() || tint.w < 1.f) {
            float depth = glm::dot((lo + hi) * 0.5f - eye, camForward);
            d.transparent.push_back({Transparent::MeshItem, 0, depth, order++, r, model, tint});
        } else {
            const int kind = lightsPerVertex(*mesh, *mat) ? PerObjectVertexLit : PerObjectFragmentLit;
            d.opaque.push_back({kind, mesh.get(), &mesh, mat, glm::dot((lo + hi) * 0.5f - eye, camForward), model, tint});
        }
    }
    if (rw.batching)
        for (const auto& c : rw.staticBatches().chunks()) {
            if (c->members.empty() || !layerSeen(c->layer)) continue;
            if (!frustum.intersects(c->boundsMin, c->boundsMax)) {
                stats_.culled += static_cast<int>(c->members.size());
                continue;
            }
            // The box point nearest the eye: a large chunk the camera stands in comes first.
            const Vec3 nearest = glm::clamp(eye, c->boundsMin, c->boundsMax);
            d.visibleChunks.push_back({glm::dot(nearest - eye, camForward), &c});
        }
    for (auto* s : rw.spriteRenderers()) {
        if (!s->isActiveAndEnabled()) continue;
        if (!layerSeen(s->gameObject().layer)) continue;
        float depth = glm::dot(s->transform().position() - eye, camForward);
        d.transparent.push_back({Transparent::SpriteItem, s->sortingOrder, depth, order++, s, Mat4(1), Vec4(1)});
    }
    for (auto* p : rw.particleSystems()) {
        if (p->particles().empty() || !p->isActiveAndEnabled()) continue;
        if (!layerSeen(p->gameObject().layer)) continue;
        Mat4 toWorld = p->simulationToWorld();
        Vec3 centre{0};
        for (const auto& q : p->particles()) centre += q.position;
        centre = Vec3(toWorld * Vec4(centre / static_cast<float>(p->particles().size()), 1));
        d.transparent.push_back({Transparent::ParticleItem, 0, glm::dot(centre - eye, camForward), order++, p, toWorld, Vec4(1)});
    }

    // ---- opaque ----
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // see mesh.h: our front faces wind clockwise through a left-handed view
    glCullFace(GL_BACK);
    Impl::setBlend(BlendMode::Opaque);

    // Static batches first, nearest first: most of the view, so what lies behind them fails the
    // depth test before it is shaded.
    std::sort(d.visibleChunks.begin(), d.visibleChunks.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : (*a.second)->materialId < (*b.second)->materialId;
    });
    const MeshProgram* program = nullptr;
    const Material* current = nullptr;
    auto use = [&](int kind, const Material& mat) {
        if (program != &d.programs[kind]) {
            program = &d.useProgram(kind);
            current = nullptr;
        }
        if (current != &mat) {
            current = &mat;
            d.setMaterial(*program, mat, fog, eye);
        }
    };
    for (const auto& [depth, ref] : d.visibleChunks) {
        const StaticChunk* chunk = ref->get();
        use(chunk->vertexLit ? StaticBaked : StaticFragmentLit, chunk->material());
        auto& g = d.gpuChunk(*ref);
        glBindVertexArray(g.vao);
        auto draw = [&](std::uint32_t first, std::uint32_t count) {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<std::size_t>(first) * sizeof(std::uint32_t)));
            ++stats_.drawCalls;
            ++stats_.staticDraws;
            stats_.triangles += static_cast<int>(count / 3);
        };
        if (chunk->material().doubleSided) {
            draw(0, static_cast<std::uint32_t>(g.indexCount));
        } else {
            // Runs of groups that may face the camera; short gaps are drawn through (the rasteriser
            // culls them) rather than split into another draw.
            constexpr std::uint32_t kGap = 96;  // indices
            std::uint32_t runFirst = 0, runEnd = 0;
            bool open = false;
            for (const FacingGroup& f : chunk->groups) {
                if (camera.orthographic ? !f.mayFaceAlong(camForward) : !f.mayFace(eye)) {
                    stats_.backFacesSkipped += static_cast<int>(f.indexCount / 3);
                    continue;
                }
                if (open && f.firstIndex - runEnd <= kGap) {
                    stats_.backFacesSkipped -= static_cast<int>((f.firstIndex - runEnd) / 3);
                } else {
                    if (open) draw(runFirst, runEnd - runFirst);
                    runFirst = f.firstIndex;
                    open = true;
                }
                runEnd = f.firstIndex + f.indexCount;
            }
            if (open) draw(runFirst, runEnd - runFirst);
        }
        const int members = static_cast<int>(chunk->members.size());
        stats_.instances += members;
        stats_.staticInstances += members;
    }

    std::sort(d.opaque.begin(), d.opaque.end(), [](const Opaque& a, const Opaque& b) {
        if (a.kind != b.kind) return a.kind > b.kind;
        if (a.material->id() != b.material->id()) return a.material->id() < b.material->id();
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        return a.depth < b.depth;
    });
    if (rw.batching) {
        d.instances.resize(d.opaque.size());
        for (std::size_t i = 0; i < d.opaque.size(); ++i) {
            std::memcpy(d.instances[i].model, &d.opaque[i].model[0][0], sizeof(float) * 16);
            std::memcpy(d.instances[i].tint, &d.opaque[i].tint[0], sizeof(float) * 4);
        }
        const std::size_t offset =
            d.instanceBuffers[d.frameParity].push(d.instances.data(), d.instances.size() * sizeof(Instance));
        for (std::size_t i = 0; i < d.opaque.size();) {
            const Opaque& o = d.opaque[i];
            std::size_t j = i + 1;
            while (j < d.opaque.size() && d.opaque[j].mesh == o.mesh && d.opaque[j].material == o.material &&
                   d.opaque[j].kind == o.kind)
                ++j;
            use(o.kind, *o.material);
            auto& g = d.gpuMesh(*o.meshRef);
            glBindVertexArray(g.vao);
            d.bindInstances(offset, i);
            auto n = static_cast<GLsizei>(j - i);
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, n);
            ++stats_.drawCalls;
            stats_.instances += n;
            stats_.triangles += g.indexCount / 3 * n;
            i = j;
        }
    } else {
        for (auto& o : d.opaque) {
            use(o.kind, *o.material);
            auto& g = d.gpuMesh(*o.meshRef);
            glBindVertexArray(g.vao);
            Impl::constantInstance(o.model, o.tint);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
            ++stats_.instances;
            stats_.triangles += g.indexCount / 3;
        }
    }

    // ---- transparent, back to front ----
    std::sort(d.transparent.begin(), d.transparent.end(), [](const Transparent& a, const Transparent& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.index < b.index;
    });
    stats_.transparent += static_cast<int>(d.transparent.size());
    for (const auto& t : d.transparent) {
        if (t.kind == Transparent::MeshItem) {
            auto* r = static_cast<const MeshRenderer*>(t.item);
            const Material* mat = r->sharedMaterial() ? r->sharedMaterial() : &defaultMaterial;
            d.setMaterial(d.useProgram(PerObjectFragmentLit), *mat, fog, eye);
            Impl::setBlend(mat->blend == BlendMode::Additive ? BlendMode::Additive : BlendMode::Transparent);
            auto& g = d.gpuMesh(r->resolvedMesh());
            glBindVertexArray(g.vao);
            Impl::constantInstance(t.model, t.tint);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
            ++stats_.instances;
            stats_.triangles += g.indexCount / 3;
            continue;
        }
        glUseProgram(d.quadProgram);
        glUniformMatrix4fv(d.qu.viewProj, 1, GL_FALSE, &viewProj[0][0]);
        glUniform1i(d.qu.texture, 0);
        glDisable(GL_CULL_FACE);
        d.quadVerts.clear();
        d.quadIdx.clear();
        if (t.kind == Transparent::SpriteItem) {
            auto* s = static_cast<const SpriteRenderer*>(t.item);
            Vec2 size = s->quadSize();
            const Transform& st = s->transform();
            Vec3 local[4] = {{-size.x / 2, -size.y / 2, 0}, {-size.x / 2, size.y / 2, 0}, {size.x / 2, size.y / 2, 0}, {size.x / 2, -size.y / 2, 0}};
            Vec3 corners[4];
            if (s->billboard) {
                Vec3 pos = st.position(), scale = st.lossyScale();
                for (int i = 0; i < 4; ++i) corners[i] = pos + camRot * (local[i] * scale);
            } else {
                const Mat4& m = st.localToWorld();
                for (int i = 0; i < 4; ++i) corners[i] = Vec3(m * Vec4(local[i], 1));
            }
            const Sprite* sp = s->sprite.get();
            Vec4 uv = sp && sp->texture ? sp->uv : Vec4(0, 0, 1, 1);
            if (s->flipX) std::swap(uv.x, uv.z);
            if (s->flipY) std::swap(uv.y, uv.w);
            d.pushQuad(corners, uv, toVec4(s->color));
            d.drawQuads(sp ? sp->texture : nullptr, {1, 1, 1, 1}, BlendMode::Transparent, s->fog, fog, eye, stats_);
        } else {
            auto* p = static_cast<const ParticleSystem*>(t.item);
            const Material* mat = p->material.get();
            BlendMode blend = mat ? mat->blend : BlendMode::Transparent;
            d.depthOrder.clear();
            const auto& list = p->particles();
            for (std::size_t i = 0; i < list.size(); ++i) {
                Vec3 wp = Vec3(t.model * Vec4(list[i].position, 1));
                d.depthOrder.push_back({glm::dot(wp - eye, camForward), i});
            }
            if (blend != BlendMode::Additive)
                std::sort(d.depthOrder.begin(), d.depthOrder.end(), [](auto& a, auto& b) { return a.first > b.first; });
            for (auto& [depth, i] : d.depthOrder) {
                const Particle& q = list[i];
                Vec3 c = Vec3(t.model * Vec4(q.position, 1));
                float half = p->sizeOf(q) * 0.5f;
                float a = glm::radians(q.rotation);
                Vec3 r = (camRight * std::cos(a) + camUp * std::sin(a)) * half;
                Vec3 u = (camUp * std::cos(a) - camRight * std::sin(a)) * half;
                Vec3 corners[4] = {c - r - u, c - r + u, c + r + u, c + r - u};
                d.pushQuad(corners, {0, 0, 1, 1}, toVec4(p->colorOf(q)));
            }
            stats_.particles += static_cast<int>(list.size());
            d.drawQuads(mat ? mat->mainTexture.ptr : d.particleDisc, mat ? mat->color : Color{1, 1, 1, 1}, blend, p->fog, fog, eye, stats_);
        }
    }
    Impl::setBlend(BlendMode::Opaque);
    glBindVertexArray(0);
}

void Renderer::drawUi(const UiDrawList& ui, RenderTarget& target) {
    if (ui.indices.empty() || ui.vertices.empty()) return;
    Impl& d = *impl_;
    const int w = target.width(), h = target.height();
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFramebuffer());
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(d.quadProgram);
    // Pixels with the origin at the top left.
    Mat4 ortho = glm::ortho(0.f, static_cast<float>(w), static_cast<float>(h), 0.f, -1.f, 1.f);
    glUniformMatrix4fv(d.qu.viewProj, 1, GL_FALSE, &ortho[0][0]);
    glUniform1i(d.qu.texture, 0);
    glUniform4f(d.qu.color, 1, 1, 1, 1);
    glUniform1i(d.qu.additive, 0);
    Impl::setFog(d.qu.fog, nullptr, false, Vec3(0));
    Impl::setBlend(BlendMode::Transparent);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.vertices.size() * sizeof(UiVertex)), ui.vertices.data(), GL_STREAM_DRAW);
    // Indices past the vertices would read outside the buffer: drop the triangles that hold one.
    std::vector<std::uint32_t>& idx = d.uiIndices;
    idx.assign(ui.indices.begin(), ui.indices.end());
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3)
        if (idx[i] >= ui.vertices.size() || idx[i + 1] >= ui.vertices.size() || idx[i + 2] >= ui.vertices.size())
            idx[i] = idx[i + 1] = idx[i + 2] = 0;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STREAM_DRAW);
    for (const auto& b : ui.batches) {
        if (b.indexCount == 0 || b.firstIndex >= idx.size()) continue;
        std::size_t count = std::min(b.indexCount, idx.size() - b.firstIndex) / 3 * 3;
        if (count == 0) continue;
        if (b.clip.z > 0 && b.clip.w > 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(static_cast<GLint>(b.clip.x), static_cast<GLint>(h - b.clip.y - b.clip.w), static_cast<GLsizei>(b.clip.z),
                      static_cast<GLsizei>(b.clip.w));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        d.bindTexture(b.texture, false);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(b.firstIndex * sizeof(std::uint32_t)));
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(count / 3);
    }
    glDisable(GL_SCISSOR_TEST);
    Impl::setBlend(BlendMode::Opaque);
    glBindVertexArray(0);
}

}  // namespace sb
