// A link that carries whole frames. One thread moves the data, and another may poll the three conditions.
#pragma once

#include <cstdint>
#include <string>

#include "cc/bytes.h"

namespace cmb::hostinfra::link {

// Lends its own buffers, which it names by an index.
template <typename Index>
class IZeroCopyLink {
public:
    virtual ~IZeroCopyLink() = default;

    [[nodiscard]] virtual bool allocTxBuffer(Index& index, std::uint8_t*& address, std::uint32_t& size) = 0;
    // Ends the loan, whether or not the frame is taken.
    virtual bool send(Index index, std::uint32_t length) = 0;

    // The length of a frame with its status word, which is lent until it is released; 0 for none; below 0 on an error.
    [[nodiscard]] virtual int receive(Index& index, std::uint8_t*& address) = 0;
    virtual bool releaseRxBuffer(Index index) = 0;
    // Whether frames were lost since the last call because no buffer was free for them: the hardware keeps a flag, not
    // a count.
    [[nodiscard]] virtual bool takeReceiveDrops() = 0;
};

class ILink : public IZeroCopyLink<std::uint16_t> {
public:
    enum class Info { State = 1, MaxReadSize = 2, MaxWriteSize = 3 };

    virtual bool acquire() = 0;
    virtual bool release() = 0;

    // False if the frame is too long or cannot be taken now.
    [[nodiscard]] virtual bool write(cc::ByteView frame, std::uint32_t& written) = 0;
    // As `receive`, into a copy. A frame of n bytes is lost with -2000 - n if it does not fit, and with -3000 - n if
    // its buffer cannot be released. -1000 without a destination.
    [[nodiscard]] virtual int read(cc::ByteSpan destination) = 0;

    [[nodiscard]] virtual bool rxEmpty() const = 0;
    [[nodiscard]] virtual bool txFull() const = 0;
    [[nodiscard]] virtual bool exceptPending() const = 0;

    [[nodiscard]] virtual std::uint32_t getInfo(Info which) const = 0;
    [[nodiscard]] virtual std::string getName() const = 0;
};

}  // namespace cmb::hostinfra::link
