// CloudRoutes: the one table from a request to the service's rules, and the checks on what the
// request carries beside its body. swerve-cloud's HTTP front (after its own limits on framing and
// size) and the game's local backend both answer through it, so a request is taken or refused
// alike wherever it goes.
//
//   POST   auth/device                 {"deviceKey"} -> {"code","expiresIn"}
//   POST   auth/token                  {"code"} -> {"uid","token","refreshToken","expiresIn"}
//   POST   auth/refresh                {"refreshToken"} -> the same
//   POST   auth/signout                (bearer)
//   POST   auth/transfer               (bearer) -> {"transferCode","expiresIn"}
//   POST   auth/transfer/claim         {"transferCode","deviceKey"} -> {"uid","token","refreshToken","expiresIn"}
//   GET    data/<path>                 (bearer) -> {"path","value","revision"}
//   PUT    data/<path>                 (bearer) body = the value; ifMatch: the revision (0 = absent)
//   DELETE data/<path>                 (bearer) ifMatch optional
//   POST   events                      (bearer optional) an event batch
//   POST   leaderboards/<board>/scores (bearer) {"value","name","flag"}
//   GET    leaderboards/<board>?limit=N
//   GET    ads/<unit>?device=D&testDevices=A,B
//   GET    info                        {"service","production","database"}
#pragma once

#include "cloud/core/CloudService.h"
#include "platform/services/CloudCall.h"

namespace swerve::cloud {

Reply Route(CloudService& service, const CloudRequest& request);

}  // namespace swerve::cloud
