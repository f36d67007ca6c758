// Matrix4x4: the transforms the renderer hands to the GPU.
//
// Orientation: the world is left-handed (x right, y up, z forward; see Vector3.h) and a camera
// looks along its own +z. Perspective() maps that view space straight onto GL clip space: x right,
// y up, depth from -1 at the near plane to +1 at the far plane, w = the view depth. No axis is
// flipped on the way, so a face wound clockwise on screen has its component-formula normal
// (Vector3::Cross) pointing at the viewer; the renderer culls with that in mind.
//
// Storage is column-major (m[column * 4 + row]), as glUniformMatrix4fv takes it without transposing.
#pragma once

#include <array>
#include <cmath>

#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace swerve {

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Matrix4x4 {
    std::array<float, 16> m{};

    float operator()(int row, int column) const { return m[size_t(column) * 4 + size_t(row)]; }
    float& operator()(int row, int column) { return m[size_t(column) * 4 + size_t(row)]; }

    static Matrix4x4 Identity() {
        Matrix4x4 r;
        r(0, 0) = r(1, 1) = r(2, 2) = r(3, 3) = 1.0f;
        return r;
    }

    // Scale first, then rotation, then translation: the placement of an object.
    static Matrix4x4 TRS(Vector3 t, Quaternion q, Vector3 s) {
        const Vector3 ax = q * Vector3(s.x, 0, 0);
        const Vector3 ay = q * Vector3(0, s.y, 0);
        const Vector3 az = q * Vector3(0, 0, s.z);
        Matrix4x4 r;
        r(0, 0) = ax.x;
        r(1, 0) = ax.y;
        r(2, 0) = ax.z;
        r(0, 1) = ay.x;
        r(1, 1) = ay.y;
        r(2, 1) = ay.z;
        r(0, 2) = az.x;
        r(1, 2) = az.y;
        r(2, 2) = az.z;
        r(0, 3) = t.x;
        r(1, 3) = t.y;
        r(2, 3) = t.z;
        r(3, 3) = 1.0f;
        return r;
    }

    // World to the view space of a camera at `position` turned by `rotation` (its scale is not
    // part of what it sees).
    static Matrix4x4 View(Vector3 position, Quaternion rotation) {
        const Quaternion inv = Quaternion::Inverse(rotation.Normalized());
        const Vector3 t = inv * (-position);
        Matrix4x4 r = TRS(Vector3::zero(), inv, Vector3::one());
        r(0, 3) = t.x;
        r(1, 3) = t.y;
        r(2, 3) = t.z;
        return r;
    }

    // fovY in degrees (vertical), aspect = width / height; see the header for the axes.
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float nearClip, float farClip) {
        const float f = 1.0f / std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
        Matrix4x4 r;
        r(0, 0) = f / aspect;
        r(1, 1) = f;
        r(2, 2) = (farClip + nearClip) / (farClip - nearClip);
        r(2, 3) = -2.0f * farClip * nearClip / (farClip - nearClip);
        r(3, 2) = 1.0f;
        return r;
    }

    // Screen pixels (origin bottom-left) to GL clip space, for the UI.
    static Matrix4x4 Ortho(float width, float height) {
        Matrix4x4 r = Identity();
        r(0, 0) = 2.0f / width;
        r(1, 1) = 2.0f / height;
        r(2, 2) = -1.0f;
        r(0, 3) = -1.0f;
        r(1, 3) = -1.0f;
        return r;
    }

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
        Matrix4x4 r;
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, c);
                r(row, c) = sum;
            }
        }
        return r;
    }

    Vector4 Transform(Vector3 p, float w = 1.0f) const {
        const auto& a = *this;
        return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3) * w,
                a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3) * w,
                a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3) * w,
                a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3) * w};
    }
    Vector3 MultiplyPoint(Vector3 p) const {
        const Vector4 v = Transform(p);
        return v.w != 0.0f ? Vector3(v.x / v.w, v.y / v.w, v.z / v.w) : Vector3(v.x, v.y, v.z);
    }
};

}  // namespace swerve
