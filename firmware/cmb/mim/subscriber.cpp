#include "cmb/mim/subscriber.h"

#include "board/fatal.h"
#include "cmb/mim/subscriber_handle.h"

namespace cmb::mim {

SubscriberBase::SubscriberBase() : mSubscriberHandle(std::make_shared<SubscriberHandle>(*this)) {}

std::shared_ptr<SubscriberHandle> SubscriberBase::getHandle() {
    const std::lock_guard lock(mSubscriberHandleLock);
    return mSubscriberHandle;
}

void SubscriberBase::unsubscribe() {
    auto handle = std::make_shared<SubscriberHandle>(*this);
    {
        const std::lock_guard lock(mSubscriberHandleLock);
        handle.swap(mSubscriberHandle);
    }
    handle->detach();
}

void SubscriberBase::subscriberDestroying() {
    SubscriberBase::getHandle()->detach();
    if (mBusy) {
        local_abort();
    }
}

}  // namespace cmb::mim
