// The FIDs that this node was given, and how its configuration wants each of them received.
#pragma once

#include <functional>
#include <map>

#include "cmb/hsnwm/types.h"

namespace cmb::hsnwm {

class LocalFidStore {
public:
    struct FidRequirement {
        std::uint32_t inputPorts = 0;
        // The DMA channel, and so the priority at the bridge.
        std::uint8_t fifoIndex = 0;
    };

    // Entry i is for the i-th FID of a range.
    using Requirements = std::vector<FidRequirement>;
    using SharedRequirements = std::map<SharedFidTopic, Requirements>;

    LocalFidStore(LoggerPtr logger, Requirements privateRequirements, SharedRequirements sharedRequirements,
                  std::uint32_t multiPurposeFlags);

    [[nodiscard]] std::uint32_t getCapabilities() const { return mCapabilities; }
    [[nodiscard]] const TopicList& getSharedFidTopics() const { return mTopics; }
    [[nodiscard]] std::uint16_t getPrivateFidCount() const;
    [[nodiscard]] const Requirements& getPrivateRequirements() const { return mPrivateRequirements; }
    [[nodiscard]] const SharedRequirements& getSharedRequirements() const { return mSharedRequirements; }

    [[nodiscard]] const FidRange& getPrivateFids() const { return mPrivateFids; }
    [[nodiscard]] FidRange getSharedFids(SharedFidTopic topic) const;

    // The handler runs after each change that leaves the node with all that it requires, and after `clearFids`.
    void registerLocalFidsReadyHandler(std::function<void()> handler) { mOnReady = std::move(handler); }
    void setPrivateFids(const FidRange& range);
    void setSharedFids(SharedFidTopic topic, const FidRange& range);
    void clearFids();

private:
    void notifyIfReady() const;

    LoggerPtr mLogger;
    Requirements mPrivateRequirements;
    SharedRequirements mSharedRequirements;
    TopicList mTopics;
    std::uint32_t mCapabilities;
    FidRange mPrivateFids;
    std::map<SharedFidTopic, FidRange> mSharedFids;
    std::function<void()> mOnReady;
};

}  // namespace cmb::hsnwm
