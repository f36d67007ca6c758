// The editor values of the two screens as records, each filled once from its shipped table. A
// component's own values are its Tuning record, listed once beside the component and copied onto
// it whole (SetTuning); the rest are the builders' shapes and places. The names of the fields are
// the names of the rows after the prefix ("ball.curvePower" sets match.ball.curvePower); Read takes
// every row of its table and stops at the first fault (see TuningTable).
#pragma once

#include "ball/BallCtrl.h"
#include "match/StageSizeBuilder.h"
#include "net/MatchMgr.h"
#include "racket/Joystick.h"
#include "racket/RacketCtrl.h"
#include "ui/FlagGridLayout.h"
#include "ui/ProgressPanel.h"

namespace swerve {

class TuningTable;

// tuning_match: the match screen.
struct MatchTuning {
    static constexpr const char* TABLE = "tuning_match";

    BallCtrl::Tuning ball;
    RacketCtrl::Tuning racket;
    Joystick::Tuning joystick;

    struct BallShape {
        float diameter = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("diameter", &BallShape::diameter);
        }
    } ballShape;  // rows "ball."

    // The stage's shape, and the builder's own value (stageSize) that the match start applies.
    struct Stage : StageSizeBuilder::Tuning {
        float halfWidth = 0;
        float halfHeight = 0;
        float baseLength = 0;
        float wallThickness = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            StageSizeBuilder::Tuning::Fields(visit);
            visit("halfWidth", &Stage::halfWidth);
            visit("halfHeight", &Stage::halfHeight);
            visit("baseLength", &Stage::baseLength);
            visit("wallThickness", &Stage::wallThickness);
        }
    } stage;

    struct RacketShape {
        float myZ = 0;
        float enemyZ = 0;
        float width = 0;
        float height = 0;
        float thickness = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("myZ", &RacketShape::myZ);
            visit("enemyZ", &RacketShape::enemyZ);
            visit("width", &RacketShape::width);
            visit("height", &RacketShape::height);
            visit("thickness", &RacketShape::thickness);
        }
    } racketShape;  // rows "racket."

    struct Zone {
        float z = 0;
        float depth = 0;
        float halfSize = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("z", &Zone::z);
            visit("depth", &Zone::depth);
            visit("halfSize", &Zone::halfSize);
        }
    } zone;

    struct CameraPlace {
        float z = 0;
        float y = 0;
        float fieldOfView = 0;
        float pitch = 0;  // degrees, looking down
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("z", &CameraPlace::z);
            visit("y", &CameraPlace::y);
            visit("fieldOfView", &CameraPlace::fieldOfView);
            visit("pitch", &CameraPlace::pitch);
        }
    } camera;

    struct Guide {
        float y = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("y", &Guide::y);
        }
    } guide;

    struct AIReach {
        float reachHalfSize = 0;
        float reachDepth = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("reachHalfSize", &AIReach::reachHalfSize);
            visit("reachDepth", &AIReach::reachDepth);
        }
    } ai;

    static MatchTuning Read();
    static MatchTuning From(const TuningTable& table);
};

// tuning_lobby: the lobby screen.
struct LobbyTuning {
    static constexpr const char* TABLE = "tuning_lobby";

    MatchMgr::Tuning matchMgr;
    ProgressPanel::Tuning progress;
    FlagGridLayout::Tuning flagGrid;

    static LobbyTuning Read();
    static LobbyTuning From(const TuningTable& table);
};

}  // namespace swerve
