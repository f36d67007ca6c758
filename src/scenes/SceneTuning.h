// The editor values of the two screens as records, each filled once from its shipped table and
// copied whole onto the components. The names of the fields are the names of the rows after the
// prefix ("ball.curvePower" sets match.ball.curvePower); Read takes every row of its table and
// stops at the first fault (see TuningTable).
#pragma once

#include "ball/BallCtrl.h"
#include "racket/RacketCtrl.h"

namespace swerve {

class TuningTable;

// tuning_match: the match screen.
struct MatchTuning {
    static constexpr const char* TABLE = "tuning_match";

    BallCtrl::Tuning ball;
    RacketCtrl::Tuning racket;

    struct BallShape {
        float diameter = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("diameter", &BallShape::diameter);
        }
    } ballShape;  // rows "ball."

    struct Stage {
        float stageSize = 0;  // each end moves outward by it when the match starts
        float halfWidth = 0;
        float halfHeight = 0;
        float baseLength = 0;
        float wallThickness = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("stageSize", &Stage::stageSize);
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
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("z", &CameraPlace::z);
            visit("y", &CameraPlace::y);
            visit("fieldOfView", &CameraPlace::fieldOfView);
        }
    } camera;

    struct Guide {
        float y = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("y", &Guide::y);
        }
    } guide;

    struct JoystickRange {
        float maxRange = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("maxRange", &JoystickRange::maxRange);
        }
    } joystick;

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

    struct MatchWait {
        int waitSec = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("waitSec", &MatchWait::waitSec);
        }
    } matchMgr;

    struct Progress {
        float speed = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("speed", &Progress::speed);
        }
    } progress;

    struct FlagGrid {
        int columns = 0;
        float cellWidth = 0;
        float cellHeight = 0;
        float spacingX = 0;
        float spacingY = 0;
        template <typename Visit>
        static void Fields(Visit&& visit) {
            visit("columns", &FlagGrid::columns);
            visit("cellWidth", &FlagGrid::cellWidth);
            visit("cellHeight", &FlagGrid::cellHeight);
            visit("spacingX", &FlagGrid::spacingX);
            visit("spacingY", &FlagGrid::spacingY);
        }
    } flagGrid;

    static LobbyTuning Read();
    static LobbyTuning From(const TuningTable& table);
};

}  // namespace swerve
