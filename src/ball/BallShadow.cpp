/*
 * Once per drawn frame, reads the ball through the guide and lays a spot on each stage face, sized
 * and faded by the ball's gap to it. With no active ball, the same pass switches the spots off.
 */
#include "ball/BallShadow.h"

#include <algorithm>

#include "platform/math/Mathf.h"
#include "platform/render/MeshRenderer.h"

namespace swerve {

// f runs from 0 at contact to 1 at the far side, so size grows from 1.5 to 3.5 diameters while
// alpha falls from strongest to 0.45 of it. A 0.3 ball midway (f = 0.5) gets size 0.75 and, for
// strongest 0.6, alpha about 0.35. A span of zero or less counts as contact.
BallShadow::Look BallShadow::LookAt(float distance, float span, float strongest) const {
    const float f = span > 0 ? Mathf::Clamp01(distance / span) : 0.0f;
    const float near = 1.0f - f;
    return {ballDiameter * (1.5f + 2.0f * f), strongest * (0.45f + 0.55f * near * near)};
}

Sequence BallShadow::Follow() {
    for (;;) {
        // After everything else moved, like the depth ring, so both show the ball where it is drawn.
        co_await EndOfFrame();
        if (engine().drawing()) Place();
    }
}

void BallShadow::Place() {
    const GuideLine* g = guide.Get();
    const BallCtrl* ball = g ? g->ball.Get() : nullptr;
    const bool shown = ball && ball->object().activeInHierarchy();
    const Vector3 b = shown ? ball->object().position() : Vector3(0, 0, 0);
    // A hair inside each face, so the spot never hides behind the glass it lies on.
    constexpr float LIFT = 0.01f;
    const float r = ballDiameter * 0.5f;
    const float spanX = 2 * halfWidth - ballDiameter, spanY = 2 * halfHeight - ballDiameter;
    // Rows must keep the Surface order, because the same index picks from spots and
    // strongestAlpha. Distances are measured from the ball's skin, not its centre.
    const struct {
        Vector3 at;
        float distance, span;
    } place[SURFACE_COUNT] = {
        {Vector3(b.x, -halfHeight + LIFT, b.z), b.y - r + halfHeight, spanY},
        {Vector3(b.x, halfHeight - LIFT, b.z), halfHeight - b.y - r, spanY},
        {Vector3(-halfWidth + LIFT, b.y, b.z), b.x - r + halfWidth, spanX},
        {Vector3(halfWidth - LIFT, b.y, b.z), halfWidth - b.x - r, spanX},
    };
    for (int i = 0; i < SURFACE_COUNT; ++i) {
        Object* spot = engine().Get(spots[size_t(i)]);
        if (!spot) continue;
        if (spot->activeSelf() != shown) spot->SetActive(shown);
        if (!shown) continue;
        const Look look = LookAt(std::max(0.0f, place[i].distance), place[i].span, strongestAlpha[size_t(i)]);
        spot->SetPosition(place[i].at);
        spot->localScale = Vector3(look.size, look.size, 1);
        if (auto* mr = spot->GetComponent<MeshRenderer>()) {
            Color c = mr->material.color();
            c.a = look.alpha;
            mr->material.SetColor(c);
        }
    }
}

}  // namespace swerve
