// LocalCloudBackend: the service's core in the game's process over a database of its own (the
// data folder's cloud.sqlite), answering through the same route table as swerve-cloud.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "cloud/core/CloudService.h"
#include "platform/services/CloudBackend.h"

namespace swerve::cloud {

class LocalCloudBackend final : public ICloudBackend {
public:
    // Throws SqlError when the database can't be opened. databaseSpec is "sqlite:<file>" or a
    // bare file name. pageFile is where the leaderboard page is written for the browser.
    LocalCloudBackend(const std::string& databaseSpec, std::filesystem::path pageFile, CloudSettings settings = {});
    ~LocalCloudBackend() override;
    Reply Call(const CloudRequest& request) override;
    // The page as it stands now, also written to pageFile, served on loopback: a browser opens a
    // page from the web's scheme only (and the game's opener lets nothing else through). The
    // server starts at the first call, on 127.0.0.1 and a port of the system's choosing, answers
    // GET /leaderboards and GET /flags/<code> (the pictures of flagFiles) and nothing else, and
    // stops with the backend. Empty when no page can be had.
    std::string LeaderboardPageUrl() override;
    std::string Describe() const override { return "local (in the data folder)"; }
    CloudService& service() { return *service_; }
    // The flag pictures the page shows, by two-letter code (see CloudSettings::flagPicture, which
    // should name them "/flags/<code>").
    void SetFlagFiles(std::map<std::string, std::filesystem::path> flagFiles);

private:
    struct PageServer;
    std::unique_ptr<CloudService> service_;
    std::filesystem::path pageFile_;
    std::map<std::string, std::filesystem::path> flagFiles_;
    std::unique_ptr<PageServer> pageServer_;
};

}  // namespace swerve::cloud
