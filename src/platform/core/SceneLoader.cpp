/*
 * Queues scene changes and carries them out from EndOfFrame, first the pending request, then any
 * background loads that are due. Both paths end in Replace, which destroys the non-surviving
 * roots, runs the scene's builder and then wakes what was built.
 */
#include "platform/core/SceneLoader.h"

#include <algorithm>
#include <exception>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace swerve {

void SceneLoader::Register(std::string name, Builder builder) { builders_[std::move(name)] = std::move(builder); }

bool SceneLoader::Has(std::string_view name) const { return builders_.find(name) != builders_.end(); }

void SceneLoader::Request(std::string_view name) {
    if (!Has(name)) {
        Log::Line(LogLevel::Error, "scene \"", name, "\" is not registered; staying on \"", active_, "\"");
        return;
    }
    // A later request in the same frame overwrites this one.
    pending_ = std::string(name);
}

std::shared_ptr<AsyncOperation> SceneLoader::RequestInBackground(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    if (!Has(name)) {
        Log::Line(LogLevel::Error, "scene \"", name, "\" is not registered; the background load does nothing");
        op->isDone = true;
        op->progress = 1.0f;
        return op;
    }
    background_.push_back({std::string(name), op, 0.0});
    return op;
}

void SceneLoader::EndOfFrame(double unscaledDeltaTime, double backgroundLoadSeconds) {
    if (!pending_.empty()) {
        // Emptying pending_ before Replace keeps a request made during the change for the next
        // EndOfFrame.
        std::string name;
        name.swap(pending_);
        Replace(name);
    }
    for (size_t i = 0; i < background_.size();) {
        BackgroundLoad& load = background_[i];
        load.elapsed += unscaledDeltaTime;
        const double fraction = backgroundLoadSeconds <= 0 ? 1.0 : std::min(1.0, load.elapsed / backgroundLoadSeconds);
        // With 2 seconds configured and 0.5 elapsed, fraction is 0.25 and progress 0.225.
        load.op->progress = float(0.9 * fraction);
        if (fraction >= 1.0 && load.op->allowSceneActivation) {
            // Copied out because the erase, and any load queued during Replace, invalidates the
            // reference.
            auto op = load.op;
            std::string name = load.name;
            background_.erase(background_.begin() + std::ptrdiff_t(i));
            Replace(name);
            op->progress = 1.0f;
            op->isDone = true;
            continue;
        }
        ++i;
    }
}

void SceneLoader::Replace(const std::string& name) {
    // Iterates over a copy, so changes to roots_ during the loop cannot disturb it.
    for (ObjectHandle h : std::vector<ObjectHandle>(engine_.roots_)) {
        if (Object* o = engine_.Get(h); o && !o->survivor_) engine_.Destroy(*o);
    }
    engine_.ProcessDestroys();
    active_ = name;
    // The name is found because both request methods check Has and builders are never removed.
    auto it = builders_.find(name);
    building_ = true;
    deferredAwake_.clear();
    try {
        it->second(engine_);
    } catch (const std::exception& e) {
        // Objects made before the failure stay and are still woken below.
        Log::Line(LogLevel::Error, "building scene \"", name, "\" failed: ", e.what());
    }
    // Cleared before the waking, so components attached by Awake handlers start at once instead of
    // being deferred.
    building_ = false;
    std::vector<ObjectHandle> created;
    created.swap(deferredAwake_);
    for (ObjectHandle h : created) {
        if (Object* o = engine_.Get(h)) engine_.AwakeObject(*o);  // skips inactive ones and those already awake
    }
}

}  // namespace swerve
