/*
 * Carries jobs from Submit() to a backend, and what they leave to do back to the thread that calls
 * RunCompletions(). The two queues and two flags are shared under mutex_, while jobs and
 * completions themselves run with it released. In thread mode Loop() takes one job at a time; in
 * manual mode RunQueued() does so on its caller's thread. After Stop() no job is accepted, but
 * completions already queued can still be run.
 */
#include "platform/services/CloudWorker.h"

#include <chrono>
#include <exception>

#include "platform/core/Log.h"

namespace swerve::cloud {

namespace {
CloudWorker::Completion RunJob(const CloudWorker::Job& job, ICloudBackend& backend) {
    try {
        return job(backend);
    } catch (const std::exception& e) {
        // A job's own bug must not end the worker: the game would never hear from the service again.
        Log::Line(LogLevel::Error, "cloud: a request failed inside the game: ", e.what());
        return {};
    }
}
}  // namespace

CloudWorker::CloudWorker(ICloudBackend& backend, Mode mode) : backend_(backend), mode_(mode) {
    if (mode_ == Mode::Thread) thread_ = std::thread([this] { Loop(); });
}

CloudWorker::~CloudWorker() { Stop(); }

void CloudWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // The thread may be waiting inside a backend call, and join() would last as long as that
        // call, so the abort comes first.
        backend_.Abort();
        thread_.join();
    }
}

void CloudWorker::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void CloudWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        Completion done;
        try {
            done = RunJob(job, backend_);
        } catch (const CallPending&) {
            Log::Error("cloud: a backend that answers later is driven by a worker thread; the request is dropped");
        }
        backend_.EndOfJob();
        lock.lock();
        // Cleared under the same lock that queues the completion, so whoever WaitForJobs() wakes
        // finds the result already there.
        busy_ = false;
        if (done) completions_.push_back(std::move(done));
        idle_.notify_all();
    }
}

size_t CloudWorker::RunQueued() {
    size_t ran = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (mode_ != Mode::Manual || jobs_.empty()) return ran;
            // Copied, not moved: if the backend answers later, the job must still be whole at the
            // front for the next call.
            job = jobs_.front();
        }
        Completion done;
        try {
            done = RunJob(job, backend_);
        } catch (const CallPending&) {
            // Its answer is on the way: this job runs again on a later call, still first, so the
            // jobs keep their order as on the worker thread.
            return ran;
        }
        backend_.EndOfJob();
        ++ran;
        std::lock_guard lock(mutex_);
        // The job may have called Stop(), which empties the queue. Jobs it submitted went to the
        // back, so the front is otherwise still this one.
        if (!jobs_.empty()) jobs_.pop_front();
        if (done) completions_.push_back(std::move(done));
    }
}

size_t CloudWorker::RunCompletions() {
    std::deque<Completion> ready;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole batch lets a completion call Submit() without deadlock; results that
        // arrive meanwhile wait for the next call.
        ready.swap(completions_);
    }
    for (Completion& done : ready) {
        try {
            done();
        } catch (const std::exception& e) {
            Log::Line(LogLevel::Error, "cloud: handling a reply failed: ", e.what());
        }
    }
    if (afterCompletions_) afterCompletions_();
    return ready.size();
}

void CloudWorker::SetAfterCompletions(std::function<void()> after) { afterCompletions_ = std::move(after); }

size_t CloudWorker::Outstanding() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + completions_.size() + (busy_ ? 1 : 0);
}

bool CloudWorker::WaitForJobs(double seconds) {
    std::unique_lock lock(mutex_);
    if (mode_ == Mode::Manual) return jobs_.empty();
    return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return jobs_.empty() && !busy_; });
}

}  // namespace swerve::cloud
