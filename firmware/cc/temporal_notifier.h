// Wakes one consumer when there is work: once, and then not again until the consumer has acknowledged.
#pragma once

#include <functional>

namespace cc {

class ITemporalNotifier {
public:
    virtual ~ITemporalNotifier() = default;

    // The listener runs on the producer's task. It is first called after the first `acknowledge`.
    virtual void setListener(std::function<void()> listener) = 0;
    virtual void acknowledge() = 0;
    virtual void disable() = 0;
};

}  // namespace cc
