/*
 * Checks the tables by running their readers and dropping the results; a fault shows only as the
 * exception thrown. The overload with resources wraps the plain one.
 */
#include "scenes/ShippedTables.h"

#include <filesystem>

#include "ai/AIDifficulty.h"
#include "locale/LanguageSetting.h"
#include "platform/core/DataError.h"
#include "platform/core/Engine.h"
#include "platform/resources/Resources.h"
#include "run/OptionManager.h"
#include "run/ResourceManager.h"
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

void CheckShippedTables(const Resources& resources) {
    Engine checker;
    checker.SetResources(&resources);
    // The readers take no engine argument, so the checker must be current, with its resources set,
    // before they run.
    Engine::Scope current(checker);
    try {
        CheckShippedTables();
    } catch (const DataError& error) {
        // A fault in tuning_match gives a message that starts with a path ending in
        // Data/tuning_match.csv.
        const std::filesystem::path file = resources.Root() / "Data" / (error.table() + ".csv");
        throw BadTableError(file.string() + ": " + error.what());
    }
}

}  // namespace swerve
