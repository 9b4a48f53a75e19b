// The renderer's GLSL ES 3.0 programs: one source for the four mesh programs, the quad program
// (sprites, particles) and the two UI programs. What the renderer links is what the shader tests
// validate.
#include <string>
#include <vector>

#include "engine/render/renderer.h"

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
uniform int uFarPlane;  // backgrounds: on the far plane, behind everything drawn
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
void main() {
    vWorld = aPosition;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
    if (uFarPlane == 1) gl_Position.z = gl_Position.w;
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

// The UI overlay: screen pixels, straight texture x vertex colour, no fog. The quad program's fog
// term is zero there but a software rasteriser still works it out per pixel; an untextured batch
// (white) needs no texture read either.
const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 0.0, 1.0);
}
)";

std::string uiFragmentSource(bool textured) {
    return std::string("#version 300 es\nprecision highp float;\n#define TEXTURED ") + (textured ? "1" : "0") + R"(
in vec2 vUv;
in vec4 vColor;
#if TEXTURED
uniform sampler2D uTexture;
#endif
out vec4 fragColor;
void main() {
#if TEXTURED
    fragColor = texture(uTexture, vUv) * vColor;
#else
    fragColor = vColor;
#endif
}
)";
}

}  // namespace

std::vector<ShaderProgramSource> rendererShaderSources() {
    static const char* names[4] = {"mesh", "mesh (lit per vertex)", "static batch", "static batch (light baked)"};
    std::vector<ShaderProgramSource> out;
    for (int k = 0; k < 4; ++k) out.push_back({names[k], meshVertexSource(k), meshFragmentSource(k)});
    out.push_back({"quad", kQuadVertex, kQuadFragment});
    out.push_back({"ui", kUiVertex, uiFragmentSource(true)});
    out.push_back({"ui (untextured)", kUiVertex, uiFragmentSource(false)});
    return out;
}

}  // namespace sb
