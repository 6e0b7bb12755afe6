/*
 * Prints the refused frames on record: first their number, then, if there are any, a table with
 * one row for each node, in the order of the map's keys.
 */
#include "cmb/mim/route/incomplete_messages_command.h"

namespace cmb::mim {

void ListIncompleteMessagesCmnd::execute(const cc::shell::CommandArguments& arguments, cc::shell::IShellView& view,
                                         cc::shell::IShellMenu* /*menu*/) {
    if (arguments.size() != 0) {
        view.print("%s\n", help().c_str());
        return;
    }
    // The cast is needed because size_t may be wider than the unsigned that %u reads.
    view.print("Number of incomplete writes: %5u\n", static_cast<unsigned>(mWrites.size()));
    if (mWrites.empty()) {
        return;
    }
    view.print("--------------------------------------------------\n");
    view.print("Node Id                 , Channel   , Message Id\n");
    for (const auto& [node, header] : mWrites) {
        view.print("%s, %10u, %10u\n", node.str().c_str(), static_cast<unsigned>(header.channelId),
                   static_cast<unsigned>(header.messageId));
    }
}

}  // namespace cmb::mim
