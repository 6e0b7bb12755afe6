// What a console shell and its commands know of each other. The shell itself is not part of the boot loader.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cc::shell {

// The words after the command's name.
class CommandArguments {
public:
    virtual ~CommandArguments() = default;
    [[nodiscard]] virtual std::size_t size() const = 0;
    [[nodiscard]] virtual std::string at(std::size_t position) const = 0;
};

class IShellView {
public:
    virtual ~IShellView() = default;
    [[gnu::format(printf, 2, 3)]] virtual void print(const char* format, ...) = 0;
};

class IShellMenu;

class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void execute(const CommandArguments& arguments, IShellView& view, IShellMenu* menu) = 0;
    // Appends the words that may follow.
    virtual void argumentAssistance(const CommandArguments& arguments, std::vector<std::string>& words) = 0;
    [[nodiscard]] virtual std::string shortDescription() const = 0;
    [[nodiscard]] virtual std::string help() const { return shortDescription(); }
};

// The command stays registered until this is released.
using Registration = std::shared_ptr<void>;

class ICommandRegistry {
public:
    virtual ~ICommandRegistry() = default;
    [[nodiscard]] virtual Registration registerCommand(const std::string& name, std::shared_ptr<ICommand> command) = 0;
};

}  // namespace cc::shell

// Empty unless a build with a shell sets it.
inline std::shared_ptr<cc::shell::ICommandRegistry> shellRegistry;
