#include "platform/services/CloudSetup.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace swerve::cloud {

namespace {
std::vector<HouseAd> ReadAds(const std::filesystem::path& file) {
    std::vector<HouseAd> ads;
    std::ifstream in(file, std::ios::binary);
    if (!in) return ads;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json list = nlohmann::json::parse(text.str(), nullptr, false);
    if (!list.is_array()) {
        Log::Line(LogLevel::Error, "cloud: ", file.string(), " is not a JSON list of ads; the local service has none");
        return ads;
    }
    for (const auto& a : list) {
        if (!a.is_object() || !a.value("unit", nlohmann::json()).is_string() ||
            !a.value("text", nlohmann::json()).is_string())
            continue;
        std::string texts, why;
        if (!CloudService::CreativeTexts(a, texts, why)) {
            Log::Line(LogLevel::Error, "cloud: ", file.string(), ": a creative left out: ", why);
            continue;
        }
        ads.push_back({a["unit"], a["text"], a.value("picture", ""), a.value("link", ""), texts});
    }
    return ads;
}
}  // namespace

CloudSetup::CloudSetup(const std::filesystem::path& dataDir, const std::string& url, bool testBuild, IAnalytics& local,
                       const std::filesystem::path& adsFile, const std::filesystem::path& flagFolder) {
    if (url.empty()) {
        CloudSettings settings;
        // The local service's boards hold this player alone, and swerve-sim plays far faster than
        // a person: no pace to hold the save to.
        settings.minMatchMs = 0;
        std::map<std::string, std::filesystem::path> flagFiles;
        if (!flagFolder.empty()) {
            for (const auto& [code, file] : FindFlagPictures(flagFolder))
                flagFiles[code] = std::filesystem::absolute(file);
            // The page is served on loopback with the pictures beside it (LocalCloudBackend).
            settings.flagPicture = [flags = flagFiles](const std::string& code) {
                return flags.count(code) ? "/flags/" + code : std::string();
            };
        }
        try {
            auto localBackend = std::make_unique<LocalCloudBackend>("sqlite:" + (dataDir / "cloud.sqlite").string(),
                                                                    dataDir / "leaderboards.html", std::move(settings));
            localBackend->SetFlagFiles(std::move(flagFiles));
            if (!adsFile.empty()) {
                if (auto ads = ReadAds(adsFile); !ads.empty()) localBackend->service().store().ReplaceAds(ads);
            }
            backend_ = std::move(localBackend);
        } catch (const std::exception& e) {
            // The local service is optional: a read-only or full data folder leaves the game with
            // the progress the preference store holds (and its own notice), and no service.
            const std::string why =
                "the local service could not open " + (dataDir / "cloud.sqlite").string() + ": " + e.what();
            Log::Line(LogLevel::Error, "cloud: ", why, "; this run goes without it");
            backend_ = std::make_unique<UnavailableCloudBackend>(why);
        }
    } else {
        std::string why;
        const auto normalized = HttpCloudBackend::NormalizeUrl(url, &why);
        if (!normalized) throw std::runtime_error(url + ": " + why);
        backend_ = std::make_unique<HttpCloudBackend>(*normalized);
    }
#ifdef __EMSCRIPTEN__
    // No threads in the page: the jobs run between frames (Application's browser loop).
    worker_ = std::make_unique<CloudWorker>(*backend_, CloudWorker::Mode::Manual);
    if (auto* http = dynamic_cast<HttpCloudBackend*>(backend_.get()))
        http->SetOnAnswer([w = worker_.get()] { w->RunQueued(); });
#else
    worker_ = std::make_unique<CloudWorker>(*backend_);
#endif
    client_ = std::make_unique<CloudClient>(dataDir, *worker_, testBuild);
    analytics_ = std::make_unique<CloudAnalytics>(local, *client_);
}

CloudSetup::~CloudSetup() {
#ifdef __EMSCRIPTEN__
    if (auto* http = dynamic_cast<HttpCloudBackend*>(backend_.get())) http->SetOnAnswer({});
#endif
    // The worker's thread may be inside a job that uses the client: it stops first. The client
    // then writes its outbox and leaves the worker, which goes after it.
    worker_->Stop();
    analytics_.reset();
    client_.reset();
    worker_.reset();
    backend_.reset();
}

void CloudSetup::Attach(Engine& engine) {
    engine.services.cloud = client_.get();
    engine.services.analytics = analytics_.get();
    engine.AddSystem(*worker_);
}

void CloudSetup::Finish(double seconds) {
    if (!worker_->WaitForJobs(seconds)) {
        Log::Line(LogLevel::Warning, "cloud: the service did not answer in time; the rest waits for the next run");
        // The call in hand ends now, whatever the service does; its reply counts as lost.
        backend_->Abort();
        worker_->WaitForJobs(1.0);
    }
    worker_->RunCompletions();
}

}  // namespace swerve::cloud
