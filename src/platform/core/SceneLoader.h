// SceneLoader: the registered scenes and the change from one to the next. A change asked for
// during a frame happens at the frame's end; a background load stretches over real time so that a
// loading screen can show progress. While a scene is being built its objects are not woken: they
// wake together once the whole scene exists, in creation order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Handle.h"

namespace swerve {

class Engine;

// Background scene load: progress stops at 0.9 while activation is held.
struct AsyncOperation {
    float progress = 0.0f;
    bool isDone = false;
    bool allowSceneActivation = true;
};

class SceneLoader {
public:
    using Builder = std::function<void(Engine&)>;

    explicit SceneLoader(Engine& engine) : engine_(engine) {}

    void Register(std::string name, Builder builder);
    bool Has(std::string_view name) const;
    // An unknown name is logged and changes nothing.
    void Request(std::string_view name);
    std::shared_ptr<AsyncOperation> RequestInBackground(std::string_view name);
    const std::string& activeName() const { return active_; }

    bool building() const { return building_; }
    void DeferAwake(ObjectHandle object) { deferredAwake_.push_back(object); }

    // The frame's end: the scene asked for, then the background loads' progress.
    void EndOfFrame(double unscaledDeltaTime, double backgroundLoadSeconds);

private:
    struct BackgroundLoad {
        std::string name;
        std::shared_ptr<AsyncOperation> op;
        double elapsed = 0.0;
    };
    void Replace(const std::string& name);

    Engine& engine_;
    std::map<std::string, Builder, std::less<>> builders_;
    std::string active_;
    std::string pending_;
    std::vector<BackgroundLoad> background_;
    bool building_ = false;
    std::vector<ObjectHandle> deferredAwake_;
};

}  // namespace swerve
