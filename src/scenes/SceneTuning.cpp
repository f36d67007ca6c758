/*
 * Fills one record per screen from its table: each Fill takes the rows under a prefix into one
 * part of the record, and the closing check then refuses a table with a row left over.
 */
#include "scenes/SceneTuning.h"

#include "scenes/TuningTable.h"

namespace swerve {

MatchTuning MatchTuning::From(const TuningTable& table) {
    MatchTuning t;
    table.Fill("ball.", t.ball);
    table.Fill("ball.", t.ballShape);
    table.Fill("racket.", t.racket);
    table.Fill("racket.", t.racketShape);
    table.Fill("stage.", t.stage);
    table.Fill("zone.", t.zone);
    table.Fill("camera.", t.camera);
    table.Fill("guide.", t.guide);
    table.Fill("joystick.", t.joystick);
    table.Fill("ai.", t.ai);
    // Must follow the last Fill, because a row counts as used only once something has asked for
    // it.
    table.CheckEveryRowUsed();
    return t;
}

MatchTuning MatchTuning::Read() { return From(TuningTable::Read(TABLE)); }

LobbyTuning LobbyTuning::From(const TuningTable& table) {
    LobbyTuning t;
    table.Fill("matchMgr.", t.matchMgr);
    table.Fill("progress.", t.progress);
    table.Fill("flagGrid.", t.flagGrid);
    table.CheckEveryRowUsed();
    return t;
}

LobbyTuning LobbyTuning::Read() { return From(TuningTable::Read(TABLE)); }

}  // namespace swerve
