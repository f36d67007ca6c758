// GlesRenderer.cpp. Sections: shaders / meshes / the renderer's state / textures / drawing a
// camera pass / drawing the UI / the frame.
#include "platform/sdl/GlesRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/SceneView.h"
#include "platform/render/TextLayout.h"
#include "platform/resources/Resources.h"
#include "platform/sdl/TtfGlyphAtlas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace swerve {

namespace {

// ---- shaders ----------------------------------------------------------------------------------

constexpr const char* MESH_VS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;
out vec3 vLocalNormal;
out vec2 vUv;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(uModel) * aNormal;
    vLocal = aPos;
    vLocalNormal = aNormal;
    vUv = aUv;
    gl_Position = uViewProj * world;
}
)";

// uLook: 0 lit, 1 ringed glass, 2 glowing edges, 3 rim lit, 4 ribbon, 7 grid, 8 soft disc
// (SurfaceLook's order).
constexpr const char* MESH_FS = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLocal;
in vec3 vLocalNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec4 uFresnel;
uniform int uLook;
uniform vec3 uCamPos;
uniform vec3 uScale;
uniform float uRingSpacing;
out vec4 outColor;

// World distance from the fragment to the nearest edge of the box face it lies on.
float edgeDistance() {
    vec3 d = (0.5 - abs(vLocal)) * abs(uScale);
    vec3 n = abs(vLocalNormal);
    float a = n.x > 0.5 ? 1.0e6 : d.x;
    float b = n.y > 0.5 ? 1.0e6 : d.y;
    float c = n.z > 0.5 ? 1.0e6 : d.z;
    return min(a, min(b, c));
}

// 1 on a line of the given half width (world units), smoothed over a pixel and a half.
float lineMask(float dist, float halfWidth) {
    float w = max(fwidth(dist), 1.0e-4);
    return 1.0 - smoothstep(halfWidth, halfWidth + 1.5 * w, dist);
}

void main() {
    vec3 L = normalize(vec3(0.35, 0.8, -0.45));
    vec3 N = normalize(vNormal);
    vec3 toCam = uCamPos - vWorld;
    float dist = length(toCam);
    vec3 V = toCam / max(dist, 1.0e-4);
    float diffuse = max(dot(N, L), 0.0);
    if (uLook == 1) {
        float fz = abs(fract(vWorld.z / uRingSpacing + 0.5) - 0.5) * uRingSpacing;
        float ring = lineMask(fz, 0.012);
        float edge = lineMask(edgeDistance(), 0.02);
        float facing = abs(dot(N, V));
        float fade = mix(1.0, 0.3, smoothstep(6.0, 26.0, dist));
        vec3 glass = uColor.rgb * (0.55 + 0.45 * (1.0 - facing));
        vec3 lineColor = mix(uColor.rgb, vec3(1.0), 0.6);
        float lines = max(ring * 0.75, edge);
        vec3 col = mix(glass, lineColor, lines);
        float a = max(uColor.a * (0.8 + 0.9 * (1.0 - facing)), lines * 0.8);
        outColor = vec4(col, clamp(a * fade, 0.0, 1.0));
    } else if (uLook == 2) {
        float e = edgeDistance();
        float border = lineMask(e, 0.03);
        float glow = exp(-e * 9.0);
        vec3 bright = min(uColor.rgb * 1.4 + 0.3, vec3(1.0));
        vec3 col = mix(uColor.rgb * (0.75 + 0.25 * diffuse), bright, max(border, glow * 0.5));
        float a = clamp(uColor.a * (0.45 + 0.35 * glow) + border * 0.85, 0.0, 1.0);
        if (uFresnel.a > 0.0) {
            // A solid rim a few pixels wide at any distance, so the near racket never reads as a
            // frame of the far end.
            float rim = lineMask(e, 0.055);
            col = mix(col, uFresnel.rgb, rim);
            a = max(a, rim * uFresnel.a);
        }
        outColor = vec4(col, a);
    } else if (uLook == 3) {
        float ndv = max(dot(N, V), 0.0);
        float rim = pow(1.0 - ndv, 1.5);
        vec3 H = normalize(L + V);
        float specular = pow(max(dot(N, H), 0.0), 40.0) * 0.5;
        vec3 core = mix(uColor.rgb, uFresnel.rgb, 0.6) * (0.45 + 0.55 * diffuse);
        vec3 col = mix(core, uFresnel.rgb * 1.5, min(rim * 1.3, 1.0)) + uFresnel.rgb * 0.2 + specular;
        outColor = vec4(min(col, vec3(1.0)), uColor.a);
    } else if (uLook == 4) {
        float v = abs(vUv.y);
        float core = 1.0 - smoothstep(0.2, 0.55, v);
        float halo = (1.0 - v) * (1.0 - v) * 0.5;
        outColor = vec4(min(uColor.rgb * (1.0 + core * 0.4), vec3(1.0)), uColor.a * max(core, halo));
    } else if (uLook == 7) {
        vec2 w = vLocal.xy * uScale.xy;
        vec2 g = abs(fract(w / 0.4 + 0.5) - 0.5) * 0.4;
        float grid = lineMask(min(g.x, g.y), 0.01);
        float edge = lineMask(edgeDistance(), 0.04);
        vec3 lineColor = min(uColor.rgb * 1.8 + 0.15, vec3(1.0));
        vec3 col = mix(uColor.rgb * 0.7, lineColor, max(grid * 0.55, edge));
        outColor = vec4(col, 1.0);
    } else if (uLook == 8) {
        float d = length(vUv * 2.0 - 1.0);
        outColor = vec4(uColor.rgb, uColor.a * (1.0 - smoothstep(0.3, 1.0, d)));
    } else {
        outColor = vec4(uColor.rgb * (0.35 + 0.65 * diffuse), uColor.a);
    }
}
)";

// Effect vertices are already in world space, so there is no model matrix. The shape number
// arrives as a float; adding 0.5 before the cut to int rounds it, so a 2 that arrives as 1.9999 is
// still 2, and flat keeps it from being blended across the triangle.
constexpr const char* EFFECT_VS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aShape;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
flat out int vShape;
void main() {
    vUv = aUv;
    vColor = aColor;
    vShape = int(aShape + 0.5);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// vShape: 0 ribbon (soft across), 1 soft dot, 2 ring (EffectShape's order).
constexpr const char* EFFECT_FS = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
flat in int vShape;
out vec4 outColor;
void main() {
    float r = length(vUv);
    float a;
    if (vShape == 0) {
        a = 1.0 - vUv.y * vUv.y;
    } else if (vShape == 1) {
        float k = max(1.0 - r, 0.0);
        a = k * k;
    } else {
        float d = (r - 0.8) / 0.12;
        a = exp(-d * d) * step(r, 1.0);
    }
    outColor = vec4(vColor.rgb, vColor.a * a);
}
)";

// A triangle that covers the viewport, made from the vertex number alone.
constexpr const char* BACKDROP_VS = R"(#version 300 es
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The camera's background with a soft light where the tunnel leads.
constexpr const char* BACKDROP_FS = R"(#version 300 es
precision mediump float;
in vec2 vNdc;
uniform vec4 uBackground;
uniform float uAspect;
out vec4 outColor;
void main() {
    vec2 p = vec2(vNdc.x * uAspect, vNdc.y);
    float glow = exp(-dot(p, p) * 3.0);
    outColor = vec4(uBackground.rgb + vec3(0.03, 0.06, 0.13) * glow, 1.0);
}
)";

// Positions are pixels of the target with y upwards. They all get z 0, so what covers what is
// decided by the order of drawing alone.
constexpr const char* UI_VS = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

// The glyph atlas has a single channel, which GL samples as (r, 0, 0, 1). With uAlphaOnly set,
// that channel becomes the alpha of a white texel, so the vertex colour gives the letter its
// colour and the atlas its coverage.
constexpr const char* UI_FS = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uAlphaOnly;
out vec4 outColor;
void main() {
    vec4 t = texture(uTex, vUv);
    if (uAlphaOnly == 1) t = vec4(1.0, 1.0, 1.0, t.r);
    outColor = t * vColor;
}
)";

// Returns 0 on failure, which is never a valid shader name, and only then writes error. The failed
// shader is deleted here, so the caller has nothing to release.
GLuint Compile(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // GL cuts a longer log to this size and ends it with a zero, so it can be appended as a
        // string.
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader did not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds a program from two sources and returns 0 with error filled when either stage or the link
// fails. On every failure path the objects made so far are deleted.
GLuint Link(const char* vs, const char* fs, std::string& error) {
    const GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    const GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked here and goes away together with the program, so the
    // program name is the one thing left to keep.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader program did not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// ---- meshes -----------------------------------------------------------------------------------

struct MeshVertex {
    // Eight floats, 32 bytes a vertex. Upload describes these fields to GL by their offsets, as
    // locations 0 to 2 of MESH_VS, so a change here needs the matching change there and in the
    // shader.
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

// A mesh on the CPU side, filled by the functions below and handed to Upload. Indices have 16
// bits, which limits a mesh to 65536 vertices; the largest one here, the sphere, has 17 * 29 =
// 493.
struct MeshBuilder {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;

    uint16_t Add(Vector3 p, Vector3 n, float u = 0, float v = 0) {
        vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
        return uint16_t(vertices.size() - 1);
    }
    // Wound so that the component-formula cross product points along `outward`: such faces turn
    // clockwise on screen when they face the camera (see Matrix4x4.h), which is what we cull by.
    void Triangle(uint16_t a, uint16_t b, uint16_t c, Vector3 outward) {
        const auto P = [&](uint16_t i) { return Vector3(vertices[i].px, vertices[i].py, vertices[i].pz); };
        // Callers may give the corners in either order. For (0,0,0), (1,0,0), (1,1,0) the cross
        // product is (0,0,1); with outward (0,0,-1) the dot product is -1, so b and c change
        // places. Outward needs the right side only, its length does not matter.
        if (Vector3::Dot(Vector3::Cross(P(b) - P(a), P(c) - P(a)), outward) < 0) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
};

// A box from -0.5 to 0.5 on each axis; edgeDistance in MESH_FS relies on that half size. A corner
// is stored once per face it belongs to, 24 vertices in all, because each face needs its own
// normal for flat shading.
MeshBuilder CubeMesh() {
    MeshBuilder m;
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            const Vector3 n = axes[axis] * sign;
            // Half edges along the other two axes: for axis 0 they are axes 1 and 2, for axis 2
            // they wrap round to 0 and 1. They are not mirrored for the negative side, which
            // reverses the corner order there; Triangle puts the winding right.
            const Vector3 u = axes[(axis + 1) % 3] * 0.5f, v = axes[(axis + 2) % 3] * 0.5f;
            const Vector3 c = n * 0.5f;
            // The corners a, b, d, e go round the face, and the two triangles share the diagonal
            // from a to d.
            const uint16_t a = m.Add(c - u - v, n, 0, 0), b = m.Add(c + u - v, n, 1, 0);
            const uint16_t d = m.Add(c + u + v, n, 1, 1), e = m.Add(c - u + v, n, 0, 1);
            m.Triangle(a, b, d, n);
            m.Triangle(a, d, e, n);
        }
    }
    return m;
}

// A sphere of radius 0.5 built from rows of vertices between the two poles, so that a model scale
// of 1 gives a diameter of 1, like the cube's side.
MeshBuilder SphereMesh() {
    MeshBuilder m;
    constexpr int RINGS = 16, SEGMENTS = 28;
    for (int i = 0; i <= RINGS; ++i) {
        const float theta = Mathf::PI * float(i) / float(RINGS);
        // The last column repeats the positions of the first but has u = 1 where the first has 0.
        // Sharing the vertices would squeeze the whole texture width backwards into the last
        // segment.
        for (int j = 0; j <= SEGMENTS; ++j) {
            const float phi = 2.0f * Mathf::PI * float(j) / float(SEGMENTS);
            // On a sphere around the origin the unit direction is also the normal, so it serves
            // for both.
            const Vector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            m.Add(n * 0.5f, n, float(j) / SEGMENTS, float(i) / RINGS);
        }
    }
    for (int i = 0; i < RINGS; ++i) {
        for (int j = 0; j < SEGMENTS; ++j) {
            // Rows are SEGMENTS + 1 = 29 vertices long: row 1, segment 0 is vertex 29.
            const auto at = [](int r, int s) { return uint16_t(r * (SEGMENTS + 1) + s); };
            const uint16_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // The sum of two opposite corner normals points out of the patch. It is not
            // normalised, since Triangle looks only at the sign.
            const Vector3 out(m.vertices[a].nx + m.vertices[c].nx, m.vertices[a].ny + m.vertices[c].ny,
                              m.vertices[a].nz + m.vertices[c].nz);
            // At a pole a whole row falls on one point. In the first row a and d coincide, in the
            // last b and c, so the triangle holding both would have no area and is left out.
            if (i > 0) m.Triangle(a, b, d, out);
            if (i < RINGS - 1) m.Triangle(b, c, d, out);
        }
    }
    return m;
}

// A unit square around the origin in the xy plane. v is 1 at the bottom and 0 at the top, as in a
// picture stored top down; the soft disc look takes its centre from uv (0.5, 0.5).
MeshBuilder QuadMesh() {
    MeshBuilder m;
    const Vector3 n = Vector3::back();
    const uint16_t a = m.Add({-0.5f, -0.5f, 0}, n, 0, 1), b = m.Add({0.5f, -0.5f, 0}, n, 1, 1);
    const uint16_t c = m.Add({0.5f, 0.5f, 0}, n, 1, 0), d = m.Add({-0.5f, 0.5f, 0}, n, 0, 0);
    m.Triangle(a, b, c, n);
    m.Triangle(a, c, d, n);
    return m;
}

// The outline of the unit square standing on the origin, as a band with v = -1 outside and +1
// inside, so the shader can glow along its middle.
MeshBuilder RingMesh() {
    MeshBuilder m;
    constexpr float W = 0.02f;  // half the band, in the mesh's units
    const Vector3 n = Vector3::back();
    const Vector2 corners[4] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}};
    const Vector2 outward[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    uint16_t outer[4], inner[4];
    for (int i = 0; i < 4; ++i) {
        // Moving by W in both x and y mitres the corners and keeps the band 2 * W = 0.04 wide on
        // all four sides. Corner (-0.5, 0) gives the outer point (-0.52, -0.02) and the inner
        // point (-0.48, 0.02).
        const Vector2 o = corners[i] + outward[i] * W, in = corners[i] - outward[i] * W;
        outer[i] = m.Add({o.x, o.y, 0}, n, 0, -1);
        inner[i] = m.Add({in.x, in.y, 0}, n, 0, 1);
    }
    for (int i = 0; i < 4; ++i) {
        // After corner 3 comes corner 0 again, which closes the outline.
        const int k = (i + 1) % 4;
        m.Triangle(outer[i], outer[k], inner[k], n);
        m.Triangle(outer[i], inner[k], inner[i], n);
    }
    return m;
}

// GL names of one uploaded mesh and its number of indices. The struct releases nothing by itself;
// Destroy deletes the names.
struct MeshBuffers {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

// Copies a mesh into GL buffers and records its layout in a vertex array, so that drawing needs
// only the vertex array and the count. The builder can be dropped afterwards.
MeshBuffers Upload(const MeshBuilder& m) {
    MeshBuffers b;
    glGenVertexArrays(1, &b.vao);
    glBindVertexArray(b.vao);
    glGenBuffers(1, &b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(MeshVertex)), m.vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &b.ibo);
    // The vertex array remembers this binding, so it has to happen while b.vao is bound; DrawPass
    // never binds the index buffer itself.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint16_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so the vertex
    // buffer must be bound before it.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, u)));
    // Released so that an index buffer bound later does not replace the one recorded in this
    // vertex array.
    glBindVertexArray(0);
    b.count = GLsizei(m.indices.size());
    return b;
}

// A corner of a UI quad: position in target pixels, place in the texture, and colour. Init
// describes this order to GL for UI_VS.
struct UiVertex {
    float x, y, u, v, r, g, b, a;
};

// A run of neighbouring vertices in uiVertices that can go out in one draw call because texture
// and alphaOnly agree. first and count are in vertices, not bytes.
struct UiBatch {
    GLuint texture;
    bool alphaOnly;
    GLint first;
    GLsizei count;
};

struct SpriteTexture {
    GLuint texture = 0;  // 0: the file is missing; drawn flat
};

// Grows a streaming buffer to hold `bytes` and fills it.
void Stream(GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Doubling keeps slowly growing frames from reallocating each time: with 1000 bytes held, a
    // need of 1200 gives 2000, and a need of 5000 gives 5000. The old contents are lost, which is
    // fine because the data is written from the start again. capacity must stay paired with its
    // own buffer.
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
}

}  // namespace

// ---- the renderer's state ---------------------------------------------------------------------

struct GlesRenderer::Impl {
    GLuint meshProgram = 0, effectProgram = 0, backdropProgram = 0, uiProgram = 0;
    struct {
        GLint model, viewProj, color, fresnel, look, camPos, scale, ringSpacing;
    } mu{};
    // -1 is GL's own value for "no such uniform"; setting a uniform at that location does nothing.
    GLint effectViewProj = -1, backdropBackground = -1, backdropAspect = -1, uiProj = -1, uiTex = -1, uiAlphaOnly = -1;
    // Indexed by the number of a MeshKind, both in Init and in DrawPass.
    MeshBuffers meshes[4];
    // Has no attributes; the backdrop's triangle is made from gl_VertexID.
    GLuint emptyVao = 0;
    GLuint effectVao = 0, effectVbo = 0;
    size_t effectCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0;
    size_t uiCapacity = 0;
    // white is a single white texel: multiplied by the vertex colour it leaves that colour as it
    // is, so flat quads use the same shader as pictures.
    GLuint white = 0, atlasTexture = 0;
    uint32_t atlasGeneration = UINT32_MAX;
    // Frames are drawn into this off-screen target and then copied to the window, which lets
    // Capture read the last frame without depending on the window's buffer.
    GLuint fbo = 0, colorRb = 0, depthRb = 0;
    // Zero until the first EnsureTarget, so any real size differs and allocates the storage.
    int width = 0, height = 0;  // of the target
    bool drawn = false;

    SceneView view;
    TextLayout layout;
    std::unique_ptr<TtfGlyphAtlas> atlas;
    std::filesystem::path resourcesRoot;
    // Keyed by the sprite's path as the sprite gives it, before slashes are changed or the root is
    // added.
    std::unordered_map<std::string, SpriteTexture> sprites;
    // This list and the ones below are kept between frames so that their memory is reused.
    std::vector<UiVertex> uiVertices;
    std::vector<UiBatch> uiBatches;
    std::vector<GlyphQuad> glyphs;
    std::vector<uint8_t> readBack;

    bool Init(std::string& error);
    void Destroy();
    void EnsureTarget(int w, int h);
    GLuint TextureFor(const Sprite& sprite);
    void DrawPass(const SceneView::CameraPass& pass);
    void BuildUi();
    void DrawUi();
    void UploadAtlas();
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c, GLuint texture,
              bool alphaOnly, float slant = 0);
};

// Makes the GL objects that live as long as the renderer; a GL context must be current. A false
// result can leave some objects made, which the destructor then releases.
bool GlesRenderer::Impl::Init(std::string& error) {
    meshProgram = Link(MESH_VS, MESH_FS, error);
    // A link is tried only when the one before it succeeded. So a non-zero uiProgram proves that
    // all four exist, and error keeps the first failure.
    effectProgram = meshProgram ? Link(EFFECT_VS, EFFECT_FS, error) : 0;
    backdropProgram = effectProgram ? Link(BACKDROP_VS, BACKDROP_FS, error) : 0;
    uiProgram = backdropProgram ? Link(UI_VS, UI_FS, error) : 0;
    if (!uiProgram) return false;
    mu.model = glGetUniformLocation(meshProgram, "uModel");
    mu.viewProj = glGetUniformLocation(meshProgram, "uViewProj");
    mu.color = glGetUniformLocation(meshProgram, "uColor");
    mu.fresnel = glGetUniformLocation(meshProgram, "uFresnel");
    mu.look = glGetUniformLocation(meshProgram, "uLook");
    mu.camPos = glGetUniformLocation(meshProgram, "uCamPos");
    mu.scale = glGetUniformLocation(meshProgram, "uScale");
    mu.ringSpacing = glGetUniformLocation(meshProgram, "uRingSpacing");
    effectViewProj = glGetUniformLocation(effectProgram, "uViewProj");
    backdropBackground = glGetUniformLocation(backdropProgram, "uBackground");
    backdropAspect = glGetUniformLocation(backdropProgram, "uAspect");
    uiProj = glGetUniformLocation(uiProgram, "uProj");
    uiTex = glGetUniformLocation(uiProgram, "uTex");
    uiAlphaOnly = glGetUniformLocation(uiProgram, "uAlphaOnly");

    meshes[int(MeshKind::Cube)] = Upload(CubeMesh());
    meshes[int(MeshKind::Sphere)] = Upload(SphereMesh());
    meshes[int(MeshKind::Quad)] = Upload(QuadMesh());
    meshes[int(MeshKind::Ring)] = Upload(RingMesh());
    glGenVertexArrays(1, &emptyVao);

    glGenVertexArrays(1, &effectVao);
    glBindVertexArray(effectVao);
    glGenBuffers(1, &effectVbo);
    // The attributes below stay tied to this buffer's name and not to its storage, so Stream may
    // reallocate the buffer later without describing the layout again.
    glBindBuffer(GL_ARRAY_BUFFER, effectVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(EffectVertex),
                          reinterpret_cast<void*>(offsetof(EffectVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(EffectVertex),
                          reinterpret_cast<void*>(offsetof(EffectVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(EffectVertex),
                          reinterpret_cast<void*>(offsetof(EffectVertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(EffectVertex),
                          reinterpret_cast<void*>(offsetof(EffectVertex, shape)));

    glGenVertexArrays(1, &uiVao);
    glBindVertexArray(uiVao);
    glGenBuffers(1, &uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, r)));
    glBindVertexArray(0);

    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
    // GL's default minifying filter wants mipmaps. Without them the texture would count as
    // incomplete and be sampled as black, so a filter that needs none is set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenTextures(1, &atlasTexture);
    glBindTexture(GL_TEXTURE_2D, atlasTexture);
    // Reserves the storage only; UploadAtlas fills in the parts that glyphs are written to.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, TtfGlyphAtlas::SIZE, TtfGlyphAtlas::SIZE, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Names only. Their storage depends on the screen size and is made in EnsureTarget.
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colorRb);
    glGenRenderbuffers(1, &depthRb);
    uiVertices.reserve(4096);
    uiBatches.reserve(64);
    glyphs.reserve(1024);
    // GL keeps an error flag until it is asked for, so this one question covers the calls above,
    // and also an error left over from before Init.
    if (glGetError() != GL_NO_ERROR) {
        error = "GL reported an error while the renderer was set up";
        return false;
    }
    return true;
}

// Also runs after an Init that stopped half way: names that are still 0 are ignored by the delete
// calls. The GL context has to be current still.
void GlesRenderer::Impl::Destroy() {
    for (auto& [path, sprite] : sprites) {
        if (sprite.texture) glDeleteTextures(1, &sprite.texture);
    }
    for (MeshBuffers& m : meshes) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
        glDeleteVertexArrays(1, &m.vao);
    }
    glDeleteBuffers(1, &effectVbo);
    glDeleteBuffers(1, &uiVbo);
    GLuint vaos[3] = {emptyVao, effectVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint textures[2] = {white, atlasTexture};
    glDeleteTextures(2, textures);
    glDeleteFramebuffers(1, &fbo);
    GLuint rbs[2] = {colorRb, depthRb};
    glDeleteRenderbuffers(2, rbs);
    for (GLuint p : {meshProgram, effectProgram, backdropProgram, uiProgram}) glDeleteProgram(p);
}

void GlesRenderer::Impl::EnsureTarget(int w, int h) {
    // New storage is costly, so it is made only when the size changes. The frame's contents are
    // lost then, and Render clears and redraws the target in any case.
    if (w == width && h == height) return;
    width = w;
    height = h;
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
    // Renderbuffers are enough because no shader samples the target; it is only copied to the
    // window and read back.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Line(LogLevel::Error, "GlesRenderer: the ", w, " x ", h, " target is incomplete; frames will be empty");
    }
}

// ---- textures ---------------------------------------------------------------------------------

GLuint GlesRenderer::Impl::TextureFor(const Sprite& sprite) {
    // With no picture to show, the white texel makes the quad plain in its own colour.
    if (!sprite || sprite.path().empty()) return white;
    if (auto it = sprites.find(sprite.path()); it != sprites.end())
        return it->second.texture ? it->second.texture : white;
    // First sight of this picture: load it (or note once that it is missing).
    std::string name = sprite.path();
    // Sprite paths may use the game's backslashes, which are ordinary characters in a file name on
    // Unix-like systems.
    std::replace(name.begin(), name.end(), '\\', '/');
    std::filesystem::path file(name);
    // An absolute path is used as it stands.
    if (file.is_relative() && !resourcesRoot.empty()) file = resourcesRoot / file;
    SpriteTexture made;
    std::error_code ec;
    std::optional<PixelImage> image;
    if (std::filesystem::is_regular_file(file, ec)) image = PixelImage::ReadPng(file);
    if (!image) {
        Log::Line(LogLevel::Warning, "GlesRenderer: sprite \"", sprite.name(), "\" has no picture at ", file.string(),
                  "; it is drawn as a flat quad in its colour");
    } else {
        glGenTextures(1, &made.texture);
        glBindTexture(GL_TEXTURE_2D, made.texture);
        // UploadAtlas changes these settings, which are shared by texture uploads, so they are set
        // for tightly packed rows here.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->rgba.data());
        // The minifying filter below reads the smaller levels and the texture would be incomplete
        // without them. They have to be made after the full-size level is filled.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // With GL's default of repeating, filtering at a border would mix in texels from the
        // opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // A missing picture is stored too, with texture 0, so the disk search and the warning happen
    // once per path and not once per frame.
    sprites.emplace(sprite.path(), made);
    return made.texture ? made.texture : white;
}

void GlesRenderer::Impl::UploadAtlas() {
    if (!atlas) return;
    int x0, y0, x1, y1;
    // False when no texel changed since the last call, so a frame that shows only known glyphs
    // uploads nothing.
    if (!atlas->TakeDirty(x0, y0, x1, y1)) return;
    glBindTexture(GL_TEXTURE_2D, atlasTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only a rectangle is sent, but its rows lie a full atlas width apart in memory. For x0 = 3
    // and y0 = 2 the data starts at 2 * SIZE + 3, and GL steps on by SIZE for the next row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, TtfGlyphAtlas::SIZE);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                    atlas->pixels() + size_t(y0) * TtfGlyphAtlas::SIZE + size_t(x0));
    // Left set, it would make later uploads of other widths read their rows from the wrong places.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// ---- drawing a camera pass --------------------------------------------------------------------

void GlesRenderer::Impl::DrawPass(const SceneView::CameraPass& pass) {
    const CameraView& v = pass.view;
    const PixelRect& vp = v.viewport;
    // An empty rectangle shows nothing, and a height of 0 would also divide by zero in the aspect
    // below.
    if (vp.width <= 0 || vp.height <= 0) return;
    // glClear ignores the viewport and obeys the scissor, so without this one camera's clear would
    // wipe what the cameras before it drew.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.width, vp.height);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glClearColor(v.background.r, v.background.g, v.background.b, 1.0f);
    glClearDepthf(1.0f);
    // glClear leaves the depth buffer alone while depth writes are off.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A camera with nothing to draw (the lobby's, under its screens) keeps its plain clear: the
    // glow costs a shaded pass over every pixel, much of a software renderer's frame.
    if (pass.meshCount == 0 && pass.effectCount == 0) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // With the depth test off nothing is written to the depth buffer either, so the backdrop can't
    // hide a mesh drawn after it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(backdropProgram);
    glUniform4f(backdropBackground, v.background.r, v.background.g, v.background.b, 1.0f);
    // Stretches x by the shape of the viewport, so that the glow stays round and does not become
    // an ellipse.
    glUniform1f(backdropAspect, float(vp.width) / float(vp.height));
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Matches the winding made by MeshBuilder::Triangle. With the other setting the culled meshes
    // would show their far inner sides.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glUseProgram(meshProgram);
    glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, v.viewProjection.m.data());
    glUniform3f(mu.camPos, v.position.x, v.position.y, v.position.z);
    glUniform1f(mu.ringSpacing, WALL_RING_SPACING);
    const auto& draws = view.meshes();
    // The pass owns one stretch of the shared mesh list and draws it in list order. That order
    // matters for transparent meshes, since they blend over what is already there.
    for (uint32_t i = pass.firstMesh; i < pass.firstMesh + pass.meshCount; ++i) {
        const MeshDraw& d = draws[i];
        if (d.transparent) {
            glEnable(GL_BLEND);
            // The separate alpha factors keep the target opaque. Alpha 0.5 drawn over alpha 1
            // gives 0.5 + 1 * 0.5 = 1, where using the colour factors for alpha too would give
            // 0.25 + 0.5 = 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Transparent meshes are still hidden by nearer opaque ones, but leave no depth, so
            // they don't block what is drawn behind them later.
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
        // Flat meshes are seen from both sides.
        if (d.mesh == MeshKind::Quad || d.mesh == MeshKind::Ring) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
        }
        glUniformMatrix4fv(mu.model, 1, GL_FALSE, d.model.m.data());
        glUniform4f(mu.color, d.color.r, d.color.g, d.color.b, d.color.a);
        glUniform4f(mu.fresnel, d.fresnel.r, d.fresnel.g, d.fresnel.b, d.fresnel.a);
        glUniform1i(mu.look, int(d.look));
        // Lets the shader measure edges in world units, so that lines keep their width on
        // stretched boxes. With a scale of 4 along x, local x = 0.45 lies (0.5 - 0.45) * 4 = 0.2
        // from the edge.
        glUniform3f(mu.scale, d.scale.x, d.scale.y, d.scale.z);
        const MeshBuffers& m = meshes[int(d.mesh)];
        glBindVertexArray(m.vao);
        // The null pointer is an offset of 0 into the index buffer recorded in the vertex array.
        glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr);
    }

    if (pass.effectCount) {
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);  // light adds up: sparks and trails glow
        glDepthMask(GL_FALSE);
        glUseProgram(effectProgram);
        glUniformMatrix4fv(effectViewProj, 1, GL_FALSE, v.viewProjection.m.data());
        glBindVertexArray(effectVao);
        // Only this pass's vertices are copied, to the front of the buffer, so the draw below
        // starts at 0 and not at firstEffect. The next pass writes over them.
        Stream(effectVbo, effectCapacity, view.effects().data() + pass.firstEffect,
               pass.effectCount * sizeof(EffectVertex));
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(pass.effectCount));
    }
    // Effects and transparent meshes leave depth writes off; the next clear needs them on.
    glDepthMask(GL_TRUE);
    // The scissor would otherwise cut the UI, and the copy to the window, down to this camera's
    // rectangle.
    glDisable(GL_SCISSOR_TEST);
}

// ---- drawing the UI ---------------------------------------------------------------------------

void GlesRenderer::Impl::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c,
                              GLuint texture, bool alphaOnly, float slant) {
    // Only the last batch is compared, because quads must be drawn in the order they were added.
    // Textures A, B, A therefore make three batches; joining the two A runs would change what lies
    // on top.
    if (uiBatches.empty() || uiBatches.back().texture != texture || uiBatches.back().alphaOnly != alphaOnly) {
        uiBatches.push_back({texture, alphaOnly, GLint(uiVertices.size()), 0});
    }
    // Leans the quad by moving its top edge sideways: a slant of 0.2 on a quad 20 pixels high
    // moves the top by 4 pixels, while the bottom edge stays.
    const float shift = slant * (y1 - y0);
    // Screen y grows upwards while v grows down the picture: the top edge takes v0.
    const UiVertex bl{x0, y0, u0, v1, c.r, c.g, c.b, c.a}, br{x1, y0, u1, v1, c.r, c.g, c.b, c.a};
    const UiVertex tr{x1 + shift, y1, u1, v0, c.r, c.g, c.b, c.a}, tl{x0 + shift, y1, u0, v0, c.r, c.g, c.b, c.a};
    // Two triangles sharing the diagonal from bl to tr, written out as six vertices because the UI
    // has no index buffer. Their winding does not matter, since DrawUi turns culling off.
    uiVertices.insert(uiVertices.end(), {bl, br, tr, bl, tr, tl});
    uiBatches.back().count += 6;
}

// Turns the view's UI items into vertices and batches, keeping their order so that later items
// cover earlier ones. It starts from empty lists, so it can be run twice in one frame.
void GlesRenderer::Impl::BuildUi() {
    uiVertices.clear();
    uiBatches.clear();
    for (const UiItem& item : view.ui()) {
        const Rect& r = item.rect;
        if (item.kind == UiItem::Kind::Image) {
            Quad(r.x, r.y, r.xMax(), r.yMax(), item.u0, item.v0, item.u1, item.v1, item.color,
                 TextureFor(item.image->sprite), false);
            continue;
        }
        if (!atlas) continue;
        glyphs.clear();
        layout.Layout(*item.text, item.alpha, r, item.pixelsPerUnit, *atlas, glyphs);
        // A soft drop shadow keeps labels readable over the bright parts of the stage.
        const float offset = std::max(1.0f, std::round(float(item.text->fontSize) * item.pixelsPerUnit / 22.0f));
        // The shadows of the whole label go in before its first letter, otherwise a letter's
        // shadow would fall on its neighbour. The offset grows with the text: size 44 at one pixel
        // per unit gives 2 pixels, size 22 and below gives 1. y grows upwards, so taking the
        // offset away moves the shadow down.
        for (const GlyphQuad& q : glyphs) {
            Quad(q.x0 + offset, q.y0 - offset, q.x1 + offset, q.y1 - offset, q.u0, q.v0, q.u1, q.v1,
                 Color(0, 0, 0, q.color.a * 0.55f), atlasTexture, true, q.slant);
        }
        for (const GlyphQuad& q : glyphs)
            Quad(q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, q.color, atlasTexture, true, q.slant);
    }
}

void GlesRenderer::Impl::DrawUi() {
    // The returned texture is not needed here. The call reads the picture's file now and leaves it
    // in the cache, so that a later frame finds it there.
    for (const Image* image : view.upcomingImages()) TextureFor(image->sprite);
    // Taken before the layout, since the layout itself can make the atlas start over. Quads laid
    // out before that point would show whatever glyphs were put in their places afterwards.
    const uint32_t generation = atlas ? atlas->generation() : 0;
    BuildUi();
    // The atlas started over while this frame's labels were laid out: lay them out again.
    if (atlas && atlas->generation() != generation) BuildUi();
    // Has to come after the last layout, which may have added glyphs, and before the draw calls
    // that sample them.
    UploadAtlas();
    if (uiVertices.empty()) return;
    // The camera passes leave their own viewport set; the UI covers the whole target.
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(uiProgram);
    const Matrix4x4 proj = Matrix4x4::Ortho(float(width), float(height));
    glUniformMatrix4fv(uiProj, 1, GL_FALSE, proj.m.data());
    // A sampler uniform takes the number of a texture unit, not a texture name; the loop below
    // binds its textures to unit 0.
    glUniform1i(uiTex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    Stream(uiVbo, uiCapacity, uiVertices.data(), uiVertices.size() * sizeof(UiVertex));
    for (const UiBatch& b : uiBatches) {
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glUniform1i(uiAlphaOnly, b.alphaOnly ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
}

// ---- the frame --------------------------------------------------------------------------------

GlesRenderer::GlesRenderer() : impl_(std::make_unique<Impl>()) {}

// The context that Create ran in must still be current, because Destroy makes GL calls.
GlesRenderer::~GlesRenderer() { impl_->Destroy(); }

// The way to get a working renderer: the constructor makes no GL calls, and Init does the rest. A
// GL context must be current before the call.
std::unique_ptr<GlesRenderer> GlesRenderer::Create(std::string& error) {
    std::unique_ptr<GlesRenderer> r(new GlesRenderer());
    // Returning drops r, whose destructor releases what Init had made; error holds the reason.
    if (!r->impl_->Init(error)) return nullptr;
    return r;
}

// Draws one frame: sizes the target, collects what the engine shows, draws the camera passes and
// then the UI over them, and copies the result to the window's buffer. Presenting that buffer is
// left to the caller.
void GlesRenderer::Render(Engine& engine) {
    Impl& s = *impl_;
    // Read anew each frame, since the engine may be given its resources late. A changed root
    // affects only pictures that are not cached yet, and the atlas keeps the font folders it was
    // made with.
    if (const Resources* res = engine.resources(); res && s.resourcesRoot != res->Root()) s.resourcesRoot = res->Root();
    // Made at the first frame and not in Init, because the font folder depends on the engine's
    // root. Without a root the list of folders is empty.
    if (!s.atlas) {
        std::vector<std::filesystem::path> folders;
        if (!s.resourcesRoot.empty()) folders.push_back(s.resourcesRoot / "Fonts");
        s.atlas = std::make_unique<TtfGlyphAtlas>(folders);
    }
    const Screen& screen = Screen::Current();
    // Comes before Build, which is given the new size, so the viewports are worked out for the
    // target they are drawn into.
    s.EnsureTarget(screen.width(), screen.height());
    s.view.Build(engine, s.width, s.height);

    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    // The whole target is cleared, including parts that no camera covers, which would otherwise
    // keep the last frame's picture.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, s.width, s.height);
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const SceneView::CameraPass& pass : s.view.passes()) s.DrawPass(pass);
    s.DrawUi();
    // Keeps buffer bindings made outside the renderer from changing the UI's vertex array.
    glBindVertexArray(0);

    // Show it: copy the target to the window's buffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
    // Framebuffer 0 is the window's own.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Both rectangles have the same size, so pixels are copied one to one and nothing is filtered.
    glBlitFramebuffer(0, 0, s.width, s.height, 0, 0, s.width, s.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    s.drawn = true;
}

// Gives the last rendered frame as a picture, read from the off-screen target, so it still works
// after the window's buffer has been presented. Before the first Render it returns false and
// leaves out untouched.
bool GlesRenderer::Capture(PixelImage& out) {
    Impl& s = *impl_;
    if (!s.drawn) return false;
    const size_t row = size_t(s.width) * 4;
    s.readBack.resize(row * size_t(s.height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
    // Rows are packed without padding, as the buffer size above assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reading into plain memory makes the CPU wait until the GPU has finished the frame, so this
    // is not a call for every frame.
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, s.readBack.data());
    out.Resize(s.width, s.height);
    // GL reads from the bottom row up; a picture goes top down.
    for (int y = 0; y < s.height; ++y) {
        // In a picture 4 rows high, row 0 takes GL's row 3 and row 3 takes GL's row 0.
        std::copy_n(s.readBack.data() + size_t(s.height - 1 - y) * row, row, out.rgba.data() + size_t(y) * row);
    }
    // Starts at the first pixel's alpha byte and steps by one pixel, so the colours stay as they
    // were read.
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;  // the window is opaque
    return true;
}

// Blocks until the GL commands given so far are complete, unlike Render, which may return while
// the GPU is still working.
void GlesRenderer::Finish() { glFinish(); }

}  // namespace swerve
