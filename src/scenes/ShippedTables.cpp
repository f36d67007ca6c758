#include "scenes/ShippedTables.h"

#include "ai/AIDifficulty.h"
#include "locale/LanguageSetting.h"
#include "locale/ResourceManager.h"
#include "run/OptionManager.h"
#include "scenes/SceneTuning.h"

namespace swerve {

void CheckShippedTables() {
    MatchTuning::Read();
    LobbyTuning::Read();
    OptionManager::ReadSensitivitySlider();
    AIDifficulty::ReadTable();
    LanguageSetting::CheckTable();
    ResourceManager::CheckNameTables();
}

}  // namespace swerve
