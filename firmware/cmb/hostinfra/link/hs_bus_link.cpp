#include "cmb/hostinfra/link/hs_bus_link.h"

#include <algorithm>
#include <stdexcept>

#include "cmb/hostinfra/link/hs_bus_diagnostic_command.h"

namespace cmb::hostinfra::link {
namespace {

constexpr int kNoDestination = -1000;
constexpr int kDoesNotFit = -2000;
constexpr int kNotReleased = -3000;
constexpr std::uint32_t kWordSize = 4;

CalHsBus_t& usable(CalHsBus_t* handle) {
    if (handle == nullptr) {
        throw std::invalid_argument("Invalid HSBus link");
    }
    if (handle->state() == CalHsBus_t::State::Unavailable) {
        throw std::invalid_argument("HSBus link state INVALID (or not able to get state)");
    }
    return *handle;
}

}  // namespace

HSBusLink::HSBusLink(std::string name, CalHsBus_t* handle) : mName(std::move(name)), mHandle(usable(handle)) {
    if (shellRegistry) {
        mDiagnostics =
            shellRegistry->registerCommand("Hsbusdma diagnostics", std::make_shared<HsBusDiagnosticCommand3>());
    }
}

HSBusLink::~HSBusLink() {
    mHandle.release();
    mHandle.dma().close();
}

bool HSBusLink::write(cc::ByteView frame, std::uint32_t& written) {
    written = 0;
    std::uint16_t index = 0;
    std::uint8_t* address = nullptr;
    std::uint32_t size = 0;
    // Behind a full FIFO the next buffer is the one whose frame has waited longest, and must not be overwritten.
    if (txFull() || !allocTxBuffer(index, address, size)) {
        return false;
    }
    const auto length = static_cast<std::uint32_t>(frame.size() <= size ? frame.size() : 0);
    // The DMA sends whole words, and the buffer still holds an older frame: what pads this one to a word is zeroed.
    const std::uint32_t padded = std::min(size, (length + kWordSize - 1) / kWordSize * kWordSize);
    std::fill(std::copy_n(frame.begin(), length, address), address + padded, std::uint8_t{0});
    if (!send(index, length)) {
        return false;
    }
    written = length;
    return true;
}

int HSBusLink::read(cc::ByteSpan destination) {
    if (destination.data() == nullptr) {
        return kNoDestination;
    }
    std::uint16_t index = 0;
    std::uint8_t* address = nullptr;
    const int length = receive(index, address);
    if (length <= 0) {
        return length;
    }
    const bool fits =
        static_cast<std::size_t>(length) <= std::min<std::size_t>(destination.size(), cal::hsbus::kBufferSize);
    if (fits) {
        std::copy_n(address, length, destination.begin());
    }
    if (!releaseRxBuffer(index)) {
        return kNotReleased - length;
    }
    return fits ? length : kDoesNotFit - length;
}

std::uint32_t HSBusLink::getInfo(Info which) const {
    return which == Info::State ? static_cast<std::uint32_t>(mHandle.state()) : cal::hsbus::kMaxFrameSize;
}

}  // namespace cmb::hostinfra::link
