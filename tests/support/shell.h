// A shell for tests: while it lives, commands register with it and can be run.
#pragma once

#include <cstdarg>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cc/shell/shell.h"
#include "cc/text.h"

namespace test {

class Shell {
public:
    Shell() { shellRegistry = mRegistry; }
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    ~Shell() { shellRegistry.reset(); }

    // What the command printed.
    std::string run(const std::string& command, std::vector<std::string> words) {
        Call call(std::move(words));
        mRegistry->commands.at(command).lock()->execute(call, call, nullptr);
        return call.output;
    }

private:
    struct Registry final : cc::shell::ICommandRegistry {
        cc::shell::Registration registerCommand(const std::string& name,
                                                std::shared_ptr<cc::shell::ICommand> command) override {
            commands[name] = command;
            return command;
        }

        std::map<std::string, std::weak_ptr<cc::shell::ICommand>> commands;
    };

    struct Call final : cc::shell::CommandArguments, cc::shell::IShellView {
        explicit Call(std::vector<std::string> arguments) : words(std::move(arguments)) {}

        [[nodiscard]] std::size_t size() const override { return words.size(); }
        [[nodiscard]] std::string at(std::size_t position) const override { return words.at(position); }

        void print(const char* format, ...) override {
            std::va_list arguments;
            va_start(arguments, format);
            output += cc::vformat(format, arguments);
            va_end(arguments);
        }

        std::vector<std::string> words;
        std::string output;
    };

    std::shared_ptr<Registry> mRegistry = std::make_shared<Registry>();
};

}  // namespace test
