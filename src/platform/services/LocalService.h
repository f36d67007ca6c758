// LocalService: the online service inside the game's own process, over cloud.sqlite in the data
// folder, for a run that names no service address. The engine sees it only as a backend: the rules
// and the store are the service's own core, which every program of the game links, and the program
// hands this opener to CloudSetup.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/services/CloudBackend.h"

namespace swerve::cloud {

struct LocalServiceFiles {
    std::filesystem::path dataDir;     // cloud.sqlite and leaderboards.html live here
    std::filesystem::path adsFile;     // the house ads (a JSON list); none when empty or absent
    std::filesystem::path flagFolder;  // the flag pictures of the leaderboard page; none when empty
};

// Throws a std::exception with the reason when the database cannot be opened.
std::unique_ptr<ICloudBackend> OpenLocalService(const LocalServiceFiles& files);

using LocalServiceOpener = std::function<std::unique_ptr<ICloudBackend>(const LocalServiceFiles&)>;

}  // namespace swerve::cloud
