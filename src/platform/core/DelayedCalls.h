// DelayedCalls: calls scheduled by name on game time (Component::Invoke). A call runs in the
// frame's update phase once it is due, never in the frame that scheduled it, and only while its
// owner's object exists.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/Handle.h"

namespace swerve {

class Component;
class Engine;

class DelayedCalls {
public:
    // name: a string literal, so that scheduling a call allocates nothing.
    void Schedule(const Component& owner, ObjectHandle ownerObject, const char* name, double due, uint64_t frame,
                  std::function<void()> call);
    // An empty name cancels all of the owner's calls.
    void Cancel(const Component& owner, std::string_view name);
    bool IsPending(const Component& owner, std::string_view name) const;
    // Runs the calls due at the engine's game time and frame.
    void RunDue(const Engine& engine);

private:
    struct Entry {
        const Component* owner;
        ObjectHandle ownerObject;
        const char* name;
        double due;
        uint64_t frame;
        std::function<void()> call;
        bool live;
    };
    std::vector<Entry> entries_;
};

}  // namespace swerve
