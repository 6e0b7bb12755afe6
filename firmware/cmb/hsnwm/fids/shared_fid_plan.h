// Which shared FIDs belong to each topic, and which of them a node gets.
#pragma once

#include "cmb/hsnwm/types.h"

namespace cmb::hsnwm {

class SharedFidPlan {
public:
    // A node that has no slot yet gets no single FID.
    static constexpr std::uint16_t kNoSlot = 0;
    // The slot of a node that is alone. Several nodes count on from it.
    static constexpr std::uint16_t kSingleSlot = 300;

    explicit SharedFidPlan(LoggerPtr logger);

    // With a `fidCount` above 1 the node gets its topics' whole ranges. What cannot be given is logged and left empty.
    [[nodiscard]] SharedFidTable findSharedFidAllocations(const Uid& node, std::uint8_t fidCount,
                                                          const TopicList& topics, std::uint16_t slot);
    // Takes back the FIDs that are handed out in turn.
    void reset();

private:
    [[nodiscard]] std::uint16_t singleFid(const Uid& node, SharedFidTopic topic, std::uint16_t slot);
    [[nodiscard]] std::uint16_t nextExternalSensingFid(const Uid& node);
    [[nodiscard]] std::uint16_t fidOfSlot(const Uid& node, SharedFidTopic topic, std::uint16_t slot) const;

    LoggerPtr mLogger;
    std::uint16_t mNextExternalSensingFid = 0;
};

}  // namespace cmb::hsnwm
