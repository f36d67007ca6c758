// CloudWorker: the one thread on which the game talks to the online service, so a slow or absent
// service never holds a frame. A job runs on the worker with the backend and returns what is left
// to do on the main thread; the engine runs those completions between frames, in the order the
// jobs were submitted. A job may also hand its result over by itself (the cloud read parses off the
// main thread and queues its record for the game's poller).
//
// Manual mode runs no thread: jobs wait until RunQueued(), on the caller's thread (the page's frames
// in the browser build). A job whose backend answers later (CallPending) stays first in line and
// runs again at the next RunQueued. Tests use it to
// decide exactly when the service answers, on a virtual clock.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/services/CloudBackend.h"

namespace swerve::cloud {

class CloudWorker final : public EngineSystem {
public:
    using Completion = std::function<void()>;
    using Job = std::function<Completion(ICloudBackend&)>;
    enum class Mode { Thread, Manual };

    CloudWorker(ICloudBackend& backend, Mode mode = Mode::Thread);
    // Drops the jobs not started and ends the one in hand (the backend's Abort): what must not be
    // lost is in the outbox file and the preference store.
    ~CloudWorker() override;
    CloudWorker(const CloudWorker&) = delete;
    CloudWorker& operator=(const CloudWorker&) = delete;

    // Drops the jobs not started, ends the one in hand and stops the thread; later submissions
    // are dropped. The destructor does it too; an owner whose client must outlive the thread but
    // not the worker calls it first.
    void Stop();

    void Submit(Job job);
    // Main thread, between frames: the completions of finished jobs, in submission order.
    void BetweenFrames() override { RunCompletions(); }
    size_t RunCompletions();
    // Runs on the main thread after every RunCompletions, whether any ran or not: the client
    // writes its outbox there, once for all the replies of a frame.
    void SetAfterCompletions(std::function<void()> after);
    // Manual mode: runs every queued job (and the jobs they submit) now.
    size_t RunQueued();
    // Jobs waiting or running, and completions not yet run.
    size_t Outstanding() const;
    // Thread mode: waits until every job has run, up to `seconds`; false on time-out.
    bool WaitForJobs(double seconds);
    ICloudBackend& backend() { return backend_; }

private:
    void Loop();

    ICloudBackend& backend_;
    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    std::deque<Completion> completions_;
    std::function<void()> afterCompletions_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace swerve::cloud
