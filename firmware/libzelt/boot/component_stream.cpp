#include "libzelt/boot/component_stream.h"

#include "libzelt/core/log.h"
#include "libzelt/core/text.h"

namespace zelt {

component_stream::component_stream(storage& store, streamer& source, unsigned stored_size, const manifest& release,
                                   const manifest::component& component)
    : m_component(component), m_hasher(&source), m_loader(&m_hasher) {
    if (component.encryption != enc_alg::none) {
        ZELT_DETAIL("Adding decryptor");
        m_loader.insert(m_decryptor.emplace(nullptr, store.get_symkey(release.enckey.c_str()), component.encryption));
    }
    if (component.compression != comp_alg::none) {
        ZELT_DETAIL("Adding decompressor");
        m_loader.insert(m_decompressor.emplace(nullptr, stored_size, component.compression));
    }
}

byte_view component_stream::load() {
    const bool flat = m_component.type == component_type::bin;
    const byte_view loaded = m_loader.load(flat ? m_component.address : 0, m_component.size);
    m_decompressor.reset();
    m_decryptor.reset();
    m_hasher.drain();
    return loaded;
}

std::optional<std::string> component_stream::stored_hash_mismatch() {
    if (m_hasher.verify(m_component.ehash)) {
        return std::nullopt;
    }
    return fmt("hash mismatch on '%s'\n  computed      '%s',\n  from manifest '%s'", m_component.name.c_str(),
               m_hasher.as_base64().c_str(), m_component.ehash.c_str());
}

bool component_stream::deliver(void** entry, bitstream_callback configure) {
    if (m_component.type == component_type::bin && entry != nullptr) {
        *entry = reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_component.address));
    }
    if (m_component.type == component_type::bit && configure != nullptr &&
        !configure(m_loader.words().data(), length_of(m_loader.words()))) {
        ZELT_NOTICE("Bitstream ready reported an exit, quit");
        return false;
    }
    return true;
}

}  // namespace zelt
