// CommandLine: the one option parser of swerve and swerve-sim, so that both programs read their
// arguments by the same rules and a bad argument ends both the same way (exit code 2 and a message
// naming the argument):
// - every argument must be a known option; there are no positional arguments;
// - an option that takes a value takes the next argument, or the text after "=" (--data-dir=DIR);
//   a next argument that starts with "--" is another option, never a value, so the only way to
//   give a value starting with "--" is the "=" form;
// - an option without a value refuses "=";
// - a bad argument wins over --help: help is shown only for a command line that is sound.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace swerve {

class CommandLine {
public:
    // Returns an error message for a bad value, or nothing.
    using TakeValue = std::function<std::optional<std::string>(const std::string& value)>;

    // names: the option and its aliases, e.g. {"--help", "-h"}.
    void Flag(std::vector<std::string> names, std::function<void()> set);
    // valueName is for messages: "--frames needs N".
    void Value(std::vector<std::string> names, std::string valueName, TakeValue take);

    // Runs the options' actions in order; stops at the first bad argument with its message.
    std::optional<std::string> Parse(const std::vector<std::string>& args) const;

private:
    struct Option {
        std::vector<std::string> names;
        std::string valueName;  // empty: a flag
        std::function<void()> set;
        TakeValue take;
    };
    const Option* Find(const std::string& name) const;
    std::vector<Option> options_;
};

}  // namespace swerve
