#include "protocol/GameCallTable.h"

namespace swerve {

const net::CallTable& GameCallTable() {
    using net::ArgType;
    using net::CallSender;
    using net::CallTarget;
    constexpr auto I32 = ArgType::I32;
    constexpr auto I64 = ArgType::I64;
    constexpr auto F64 = ArgType::F64;
    constexpr auto Bool = ArgType::Bool;
    constexpr auto Vec3 = ArgType::Vec3;
    constexpr auto Str = ArgType::String;
    // The match's handshake calls are one-offs; the ball's calls repeat every hit and every second.
    static const net::CallTable table(
        {
            {"RPCStartGame", "MatchMgr", {}, CallTarget::AllBuffered, CallSender::Anyone, 1},
            {"RPCSetProfile", "MatchMgr", {Str, I32}, CallTarget::Others, CallSender::Anyone, 1},
            {"RPCLoadComplete", "GameCtrl", {}, CallTarget::All, CallSender::Anyone, 1},
            {"RPCSetRandSeed", "GameCtrl", {I32}, CallTarget::All, CallSender::Host, 1},
            {"RPCFindEnemyRacket", "GameCtrl", {}, CallTarget::Others, CallSender::Anyone, 1},
            {"RPCCreateBall", "GameCtrl", {I32}, CallTarget::Host, CallSender::Host, 0},
            {"RPCFindBall", "GameCtrl", {I32}, CallTarget::All, CallSender::Host, 0},
            // A racket hit, from its striker: where its racket stood, the ball as it left the racket
            // (where, its velocity, forward speed, racket hits so far, the shared clock at the hit)
            // and the racket's curve (zero: none), which the other copy takes over, carried forward
            // by the message's age.
            {"RPCRacketHit",
             "BallCtrl",
             {Vec3, Vec3, Vec3, F64, I32, F64, Vec3},
             CallTarget::All,
             CallSender::Anyone,
             0},
            {"RPCGetPointProcess", "BallCtrl", {Vec3, Bool}, CallTarget::All, CallSender::Anyone, 0},
            {"RPCGetPing", "BallCtrl", {F64}, CallTarget::Host, CallSender::Anyone, 0},
            {"RPCSetPing", "BallCtrl", {I64}, CallTarget::All, CallSender::Owner, 0},
        },
        {
            // Each device makes its own racket once; its state stream is position, velocity.
            {"Racket", "RacketCtrl", CallSender::Anyone, 1, {Vec3, Vec3}},
            // The host makes a ball every round and streams its state for the guest's copy to
            // follow: position, velocity, forward speed, direction, racket hits so far.
            {"MultiBall", "BallCtrl", CallSender::Host, 0, {Vec3, Vec3, F64, I32, I32}},
        },
        {
            {kMatchMgrViewId, "MatchMgr"},
            {kGameCtrlViewId, "GameCtrl"},
        });
    return table;
}

}  // namespace swerve
