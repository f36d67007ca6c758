/*
 * Keeps a table of options, each with a callback, and runs the callbacks in one pass over the
 * arguments. Parse looks up each name through Find and tells a flag from a value option by an
 * empty valueName. Callbacks run before a bad argument have already taken effect.
 */
#include "app/CommandLine.h"

#include <utility>

namespace swerve {

void CommandLine::Flag(std::vector<std::string> names, std::function<void()> set) {
    options_.push_back({std::move(names), {}, std::move(set), {}});
}

// valueName must not be empty, or Parse would treat the option as a flag and call its empty set.
void CommandLine::Value(std::vector<std::string> names, std::string valueName, TakeValue take) {
    options_.push_back({std::move(names), std::move(valueName), {}, std::move(take)});
}

// The first registered match wins; the pointer is good until options_ next grows.
const CommandLine::Option* CommandLine::Find(const std::string& name) const {
    for (const Option& option : options_) {
        for (const std::string& known : option.names) {
            if (known == name) return &option;
        }
    }
    return nullptr;
}

std::optional<std::string> CommandLine::Parse(const std::vector<std::string>& args) const {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Splits at the first "=": "--a=b=c" gives "--a" and "b=c", while "-h=x" stays whole.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const Option* option = Find(name);
        if (!option) return "unknown option \"" + arg + "\"";
        if (option->valueName.empty()) {
            if (equals != std::string::npos) return name + " takes no value";
            option->set();
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
            // Advancing i keeps the value from being parsed as an option; "-5" is accepted here.
            value = args[++i];
        } else {
            return name + " needs " + option->valueName +
                   (i + 1 < args.size() ? " (\"" + args[i + 1] + "\" is an option; write " + name +
                                              "=VALUE for a value starting with --)"
                                        : "");
        }
        if (auto error = option->take(value)) return *error;
    }
    return std::nullopt;
}

}  // namespace swerve
