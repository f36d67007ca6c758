#include "platform/services/CloudSetup.h"

#include <stdexcept>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace swerve::cloud {

CloudSetup::CloudSetup(const std::filesystem::path& dataDir, const std::string& url,
                       const LocalServiceOpener& openLocal, bool testBuild, IAnalytics& local,
                       const std::filesystem::path& adsFile, const std::filesystem::path& flagFolder) {
    if (url.empty()) {
        try {
            backend_ = openLocal({dataDir, adsFile, flagFolder});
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
    engine.Provide<cloud::CloudClient>(client_.get());
    engine.Provide<IAnalytics>(analytics_.get());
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
