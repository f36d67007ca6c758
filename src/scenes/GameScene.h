// The match screen "03. GameScene": the stage, the camera, the templates of the rackets and the
// ball, the effect pool, the display and the touch controls. Every editor value comes from
// resources/Data/tuning_match.csv.
#pragma once

namespace swerve {

class Engine;

void BuildGameScene(Engine& engine);

}  // namespace swerve
