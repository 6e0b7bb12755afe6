// Keeps the node's private channel range across restarts (docs/middleware-wire-format.md has the file's layout).
#pragma once

#include <memory>
#include <string>

#include "cc/syslog/logger.h"
#include "cmb/mim/channel.h"

namespace cmb::mim {

class IMimChannelRangeStorage {
public:
    virtual ~IMimChannelRangeStorage() = default;

    // Throws std::ios_base::failure.
    virtual void store(const MimChannelRange& range) = 0;

    // Never fails: without a usable stored range the result is the default one.
    [[nodiscard]] virtual MimChannelRange load() const = 0;

    [[nodiscard]] virtual std::string path() const = 0;
};

class MimChannelRangeStorage final : public IMimChannelRangeStorage {
public:
    MimChannelRangeStorage(std::shared_ptr<cc::syslog::ILogger> logger, MimChannelRange defaultRange, std::string path);

    void store(const MimChannelRange& range) override;
    [[nodiscard]] MimChannelRange load() const override;
    [[nodiscard]] std::string path() const override { return mPath; }

private:
    [[nodiscard]] MimChannelRange readFile() const;

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    MimChannelRange mDefaultRange;
    std::string mPath;
};

}  // namespace cmb::mim
