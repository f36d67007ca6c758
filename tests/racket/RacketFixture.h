// RacketFixture: a portrait screen, a main camera, a full-screen touch area on a canvas, and
// builders for joysticks and rackets wired as the match wires them. Touches go straight to the
// touch area's handlers, so a drag of any size arrives as one drag event (no drag threshold).
//
// The options live with the fixture's engine; the room state is put back, so a case that joins a
// "room" leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/RecordingDevice.h"
#include "platform/net/Network.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "racket/Joystick.h"
#include "racket/RacketCtrl.h"
#include "racket/TouchUI.h"
#include "run/OptionManager.h"
#include "support/EngineFixture.h"

namespace swerve::test {

inline ::testing::AssertionResult Near(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ") within "
                                         << tolerance;
}

inline ::testing::AssertionResult Near(Vector2 actual, Vector2 expected, float tolerance = 1e-5f) {
    return Near(Vector3(actual.x, actual.y, 0), Vector3(expected.x, expected.y, 0), tolerance);
}

inline ::testing::AssertionResult Near(Color actual, Color expected, float tolerance = 1e-6f) {
    if (std::fabs(actual.r - expected.r) <= tolerance && std::fabs(actual.g - expected.g) <= tolerance &&
        std::fabs(actual.b - expected.b) <= tolerance && std::fabs(actual.a - expected.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                         << ") is not (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ")";
}

class RacketFixture : public EngineFixture {
protected:
    static constexpr float kMyZ = -7.0f;

    RacketFixture() {
        Network::SetRoomState(false, false);
        OptionManager::sensitivity() = 0.6f;
        engine->Provide<IDevice>(&device);

        Object& cam = engine->CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        camera = cam.AddComponent<Camera>();

        canvas = &engine->CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
        Object& area = engine->CreateObject("TouchArea", canvas);
        area.AddComponent<RectTransform>()->Stretch();
        area.AddComponent<Image>()->color = Color(0, 0, 0, 0);
        touch = area.AddComponent<TouchUI>();
    }
    ~RacketFixture() override { engine.reset(); }

    // A base with its knob, images hidden as the match's template has them. Its first frame (the
    // resolution and viewport factors) comes with the next Step().
    Joystick& MakeJoystick(float maxRange = 100.0f, Vector2 anchor = Vector2(0.5f, 0.5f),
                           Vector2 position = Vector2(0, -500)) {
        Object& base = engine->CreateObject("Joystick", canvas);
        base.AddComponent<RectTransform>([&](RectTransform& rt) {
            rt.anchorMin = rt.anchorMax = anchor;
            rt.anchoredPosition = position;
            rt.sizeDelta = Vector2(260, 260);
        });
        base.AddComponent<Image>([](Image& img) {
            img.raycastTarget = false;
            img.SetEnabled(false);
        });
        Object& knob = engine->CreateObject("Knob", &base);
        RectTransform* knobRt =
            knob.AddComponent<RectTransform>([](RectTransform& rt) { rt.sizeDelta = Vector2(120, 120); });
        knob.AddComponent<Image>([](Image& img) {
            img.raycastTarget = false;
            img.SetEnabled(false);
        });
        return *base.AddComponent<Joystick>([&](Joystick& j) {
            j.touchUi = touch;
            j.stickRt = knobRt;
            j.maxRange = maxRange;
        });
    }

    // The match's role handed to the rackets MakeRacket makes, as the match controller hands it.
    MatchRole racketRole = MatchRole::Computer;
    static MatchRole RoleOf(bool inRoom, bool isHost) {
        return !inRoom ? MatchRole::Computer : (isHost ? MatchRole::Host : MatchRole::Guest);
    }

    RacketCtrl& MakeRacket(Vector3 at, bool isMine = true, int chkBeforeVecLength = 3) {
        Object& o = engine->CreateObject(isMine ? "MyRacket" : "OtherRacket");
        o.localPosition = at;
        o.AddComponent<BoxCollider>();
        o.AddComponent<MeshRenderer>();
        return *o.AddComponent<RacketCtrl>([&](RacketCtrl& r) {
            r.isMine = isMine;
            r.maxMoveValue = 1.5f;
            r.chkBeforeVecLength = chkBeforeVecLength;
            r.SetMatchRole(racketRole);
        });
    }

    // As the match controller binds them: the joystick first, then the touch area.
    void Bind(RacketCtrl& racket, Joystick& joystick) {
        racket.SetJoystick(&joystick);
        racket.SetTouchUI(touch);
    }

    // Screen pixels, origin bottom-left.
    static PointerEventData At(Vector2 point) {
        PointerEventData e;
        e.position = e.pressPosition = point;
        return e;
    }
    void Down(Vector2 point) { touch->OnPointerDown(At(point)); }
    void Drag(Vector2 point) { touch->OnDrag(At(point)); }
    void Up(Vector2 point) { touch->OnPointerUp(At(point)); }

    static Color MaterialColor(const RacketCtrl& racket) {
        return racket.object().GetComponent<MeshRenderer>()->material.color();
    }

    Screen screen{1080, 1920};
    RecordingDevice device;
    Camera* camera = nullptr;
    Object* canvas = nullptr;
    TouchUI* touch = nullptr;
};

}  // namespace swerve::test
