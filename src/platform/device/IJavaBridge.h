// IJavaBridge: the engine's bridge to Android's Java objects, cut down to the calls the game makes
// (the share intent). An Android build provides it over JNI; desktop builds have none.
//
// Every object the bridge hands out is a reference the caller owns and must Release, also when a
// later call fails. A call that fails (class or member missing, a Java exception) returns the
// none reference, nullopt or false; the bridge has already cleared the exception by then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace swerve {

// A Java object held through the bridge; id 0 is none.
struct JavaRef {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(JavaRef, JavaRef) = default;
};

class IJavaBridge {
public:
    // Arguments of a call: an object, or a Java string made from UTF-8.
    using Argument = std::variant<JavaRef, std::string>;

    virtual ~IJavaBridge() = default;

    // The class by its dotted name ("android.content.Intent").
    virtual JavaRef FindClass(std::string_view className) = 0;
    // A new instance through the constructor without arguments.
    virtual JavaRef NewObject(JavaRef javaClass) = 0;
    // A static String constant of a class (Intent.ACTION_SEND).
    virtual std::optional<std::string> GetStaticString(JavaRef javaClass, std::string_view field) = 0;
    // Calls an instance method and drops what it returns (Intent's setters return the intent).
    virtual bool CallMethod(JavaRef target, std::string_view method, const std::vector<Argument>& arguments) = 0;
    // Calls a static method that returns an object.
    virtual JavaRef CallStaticObjectMethod(JavaRef javaClass, std::string_view method,
                                           const std::vector<Argument>& arguments) = 0;
    // The running application's current activity.
    virtual JavaRef CurrentActivity() = 0;
    virtual void Release(JavaRef object) = 0;
};

}  // namespace swerve
