// Factories by key. Any thread may register and create; a factory stays for the registry's life.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "cc/text.h"
#include "cmb/config/factory.h"
#include "cmb/hostinfra/diagnostics.h"
#include "cmb/hostinfra/mutex.h"

namespace cmb::config {

template <typename Key, typename Product>
class FactoryRegistry {
public:
    using Factory = IFactory<Key, Product>;

    // Registering the same kind of factory again does nothing; another kind throws std::logic_error.
    void registerFactory(Key key, std::unique_ptr<Factory> factory) {
        const std::lock_guard lock(mMutex);
        const Factory* registered = find(key);
        if (registered == nullptr) {
            factory->onRegister(key);
            mFactories.emplace(key, std::move(factory));
        } else if (const Factory* offered = factory.get(); typeid(*registered) != typeid(*offered)) {
            throw std::logic_error(cc::concat("Key '", key, "' already registered to '",
                                              hostinfra::typeName(typeid(*registered)), "'. Cannot re-register to '",
                                              hostinfra::typeName(typeid(*offered)), "'!"));
        }
    }

    bool contains(Key key) const { return find(key) != nullptr; }

    // Throws std::logic_error for a key without a factory.
    Product create(Key key) const {
        Factory* factory = find(key);
        if (factory == nullptr) {
            throw std::logic_error(cc::concat("Key '", key, "' is not registered!"));
        }
        return factory->create();
    }

private:
    Factory* find(Key key) const {
        const std::lock_guard lock(mMutex);
        const auto found = mFactories.find(key);
        return found == mFactories.end() ? nullptr : found->second.get();
    }

    mutable hostinfra::Mutex mMutex{"FactoryRegistry::mMutex"};
    std::map<std::remove_cvref_t<Key>, std::unique_ptr<Factory>> mFactories;
};

}  // namespace cmb::config
