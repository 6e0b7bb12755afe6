// The shell command that shows which frames a route's stream has refused.
#pragma once

#include <map>

#include "cc/shell/shell.h"
#include "cmb/mim/route/frame.h"
#include "cmb/serialize/uid.h"

namespace cmb::mim {

// The first refused frame for each node.
using IncompleteWrites = std::map<Uid, FrameHeader>;

class ListIncompleteMessagesCmnd final : public cc::shell::ICommand {
public:
    explicit ListIncompleteMessagesCmnd(const IncompleteWrites& writes) : mWrites(writes) {}

    void execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                 cc::shell::IShellMenu* menu) override;
    void argumentAssistance(const cc::shell::CommandArguments& /*arguments*/,
                            std::vector<std::string>& /*words*/) override {}

    [[nodiscard]] std::string shortDescription() const override {
        return "provide statistics about incomplete messages sent to remote nodes";
    }

private:
    const IncompleteWrites& mWrites;
};

}  // namespace cmb::mim
