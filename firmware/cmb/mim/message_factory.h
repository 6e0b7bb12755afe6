// How a receiver makes an empty message from a type id, before it loads it.
#pragma once

#include "cmb/config/factory_registry.h"
#include "cmb/mim/message.h"

namespace cmb::mim {

using FactoryRegistry = config::FactoryRegistry<const std::uint32_t, std::unique_ptr<IMessage>>;
using IMessageFactory = FactoryRegistry::Factory;

template <typename T>
class DefaultMessageFactory final : public IMessageFactory {
public:
    std::unique_ptr<IMessage> create() override { return std::make_unique<T>(); }
};

template <typename... Messages>
void registerMessages(FactoryRegistry& registry) {
    (registry.registerFactory(Messages::typeId(), std::make_unique<DefaultMessageFactory<Messages>>()), ...);
}

}  // namespace cmb::mim
