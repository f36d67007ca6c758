// CloudSetup: the online service as a run of the game or of swerve-sim uses it: the backend (the
// service at a URL, or the local service in the data folder), the worker thread, the client with
// its account and outbox, and the analytics that feed both the local file and the service.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/services/Analytics.h"
#include "platform/services/CloudBackend.h"
#include "platform/services/CloudClient.h"
#include "platform/services/CloudWorker.h"
#include "platform/services/LocalService.h"

namespace swerve {
class Engine;
}

namespace swerve::cloud {

class CloudSetup {
public:
    // The environment variable that names the service when --cloud does not.
    static constexpr const char* URL_VARIABLE = "SWERVE_CLOUD_URL";

    // url empty: the local service openLocal opens in dataDir/cloud.sqlite, with the house ads of
    // adsFile (a JSON list of {"unit","text","picture","link"}; skipped when absent) and the flag
    // pictures of flagFolder on its leaderboard page; a database that can't be opened leaves the
    // run without a service (logged). Throws std::runtime_error with a message for the player for
    // a bad address.
    CloudSetup(const std::filesystem::path& dataDir, const std::string& url, const LocalServiceOpener& openLocal,
               bool testBuild, IAnalytics& local, const std::filesystem::path& adsFile = {},
               const std::filesystem::path& flagFolder = {});
    ~CloudSetup();

    // Gives the engine the client, the analytics and the worker's between-frames hand-over.
    void Attach(Engine& engine);
    // At the end of a run: waits up to `seconds` for the requests in flight, then ends the one in
    // hand and hands the results over (the outbox learns what got through). Returns within about
    // `seconds` + 1 whatever the service does.
    void Finish(double seconds);

    ICloudBackend& backend() { return *backend_; }
    CloudWorker& worker() { return *worker_; }
    CloudClient& client() { return *client_; }
    IAnalytics& analytics() { return *analytics_; }

private:
    std::unique_ptr<ICloudBackend> backend_;
    std::unique_ptr<CloudWorker> worker_;
    std::unique_ptr<CloudClient> client_;
    std::unique_ptr<CloudAnalytics> analytics_;
};

}  // namespace swerve::cloud
