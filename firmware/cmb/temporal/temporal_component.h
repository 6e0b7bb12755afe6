// What the temporal scheduler runs. It never owns a component.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cmb::temporal {

class ITemporalRunnable {
public:
    virtual ~ITemporalRunnable() = default;

    // On the task of the scheduler's timer, with the queue's run argument.
    virtual void run(std::uint32_t argument) = 0;
};

class ITemporalComponent : public ITemporalRunnable {
public:
    [[nodiscard]] virtual const std::string& getName() const = 0;
};

// Gives a runnable a name.
class TemporalStreamComponent final : public ITemporalComponent {
public:
    TemporalStreamComponent(std::string name, ITemporalRunnable* runnable)
        : mName(std::move(name)), mRunnable(runnable) {}

    void run(std::uint32_t argument) override { mRunnable->run(argument); }
    [[nodiscard]] const std::string& getName() const override { return mName; }

private:
    std::string mName;
    ITemporalRunnable* mRunnable;
};

// A queue runs one of its groups: the primary components, then the secondary ones.
struct TemporalGroup {
    std::uint32_t mGroupId = 0;
    std::vector<ITemporalComponent*> mPrimary{};
    std::vector<ITemporalComponent*> mSecondary{};
};

}  // namespace cmb::temporal
