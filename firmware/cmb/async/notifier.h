// Tells a user, on the reactor thread, that a condition has come true: once for each request.
#pragma once

#include <functional>
#include <memory>

#include "cmb/mim/subscriber.h"

namespace cmb::async {

class INotifier {
public:
    virtual ~INotifier() = default;

    // Replaces the earlier listener. This one is called for as long as the result is kept.
    [[nodiscard]] virtual std::unique_ptr<mim::ISubscriber> setListener(std::function<void()> listener) = 0;

    virtual void request() = 0;
};

}  // namespace cmb::async
