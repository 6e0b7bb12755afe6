#include "cmb/hsnwm/fids/shared_fid_plan.h"

namespace cmb::hsnwm {
namespace {

constexpr FidRange kSharedFids{32, 199};

constexpr SharedFidTable kTopicFids = [] {
    constexpr std::array<unsigned, SharedFidTable().size()> kBlockSizes{0, 1, 16, 16, 4, 4, 1, 1, 1};
    SharedFidTable table{};
    unsigned next = kSharedFids.first;
    for (std::size_t topic = 1; topic < table.size(); ++topic) {
        table[topic] = FidRange::of(next, kBlockSizes[topic]);
        next += kBlockSizes[topic];
    }
    return table;
}();
static_assert(kSharedFids.contains(kTopicFids.back()));

constexpr FidRange kExternalSensingFids = kTopicFids[indexOf(SharedFidTopic::PD_EXTERNAL_SENSING)];

// What follows the node in the lines of a slot's FID, so that each line has one source.
struct SlotTexts {
    const char* wrongSlot;
    const char* tooBigIndex;
    const char* fid;
};

constexpr SlotTexts kSensingTexts{
    " getting PD_INTERNAL_SENSING fid with wrong slot number: ",
    " (2)getting PD_INTERNAL_SENSING fid with too big index: ",
    " getting PD_INTERNAL_SENSING fid: ",
};
constexpr SlotTexts kPowerBalanceTexts{
    " getting PD_POWER_BALANCE fid with wrong slot number: ",
    " (2)getting PD_POWER_BALANCE fid with too big index: ",
    " getting PD_POWER_BALANCE fid: ",
};

}  // namespace

SharedFidPlan::SharedFidPlan(LoggerPtr logger) : mLogger(std::move(logger)) {
    for (std::size_t topic = 1; topic < kTopicFids.size(); ++topic) {
        mLogger->makeLine1() << "HsNetworkDatabase: initDatabase Topic: " << topic << ", Fid.first"
                             << kTopicFids[topic].first << ", Fid.last" << kTopicFids[topic].last;
    }
    reset();
}

void SharedFidPlan::reset() {
    mNextExternalSensingFid = kExternalSensingFids.first;
}

SharedFidTable SharedFidPlan::findSharedFidAllocations(const Uid& node, std::uint8_t fidCount, const TopicList& topics,
                                                       std::uint16_t slot) {
    SharedFidTable table{};
    for (std::size_t index = 1; index < table.size(); ++index) {
        const auto topic = static_cast<SharedFidTopic>(index);
        if (std::find(topics.begin(), topics.end(), topic) == topics.end()) {
            continue;
        }
        if (fidCount > 1) {
            table[index] = kTopicFids[index];
        } else if (slot != kNoSlot) {
            const std::uint16_t fid = singleFid(node, topic, slot);
            table[index] = {fid, fid};
        }
    }
    return table;
}

std::uint16_t SharedFidPlan::singleFid(const Uid& node, SharedFidTopic topic, std::uint16_t slot) {
    switch (topic) {
        case SharedFidTopic::PD_EXTERNAL_SENSING: return nextExternalSensingFid(node);
        case SharedFidTopic::PD_INTERNAL_SENSING:
        case SharedFidTopic::PD_POWER_BALANCE: return fidOfSlot(node, topic, slot);
        default: return kTopicFids[indexOf(topic)].first;
    }
}

std::uint16_t SharedFidPlan::nextExternalSensingFid(const Uid& node) {
    if (kExternalSensingFids.contains(mNextExternalSensingFid)) {
        return mNextExternalSensingFid++;
    }
    mLogger->makeLine5()
        << "findSharedFidAllocations: No Free ExternalSensingFid, too many option cards which use this topic!!!" << node
        << " Got Fid: " << mNextExternalSensingFid;
    return 0;
}

std::uint16_t SharedFidPlan::fidOfSlot(const Uid& node, SharedFidTopic topic, std::uint16_t slot) const {
    const bool isSensing = topic == SharedFidTopic::PD_INTERNAL_SENSING;
    const SlotTexts& texts = isSensing ? kSensingTexts : kPowerBalanceTexts;
    const FidRange& range = kTopicFids[indexOf(topic)];

    if (slot < kSingleSlot) {
        mLogger->makeLine5() << "findSharedFidAllocations: Node " << node << texts.wrongSlot << slot;
        return 0;
    }
    const unsigned index = slot - kSingleSlot;
    if (index > range.size()) {
        mLogger->makeLine5() << "findSharedFidAllocations: Node " << node << texts.tooBigIndex << index;
        return 0;
    }
    if (index == 0) {
        if (isSensing) {
            mLogger->makeLine1() << "findSharedFidAllocations: Single Node " << node << texts.fid << range.first;
        }
        return range.first;
    }
    const auto fid = static_cast<std::uint16_t>(range.first + index - 1);
    mLogger->makeLine1() << "findSharedFidAllocations: Node " << node << texts.fid << fid;
    return fid;
}

}  // namespace cmb::hsnwm
