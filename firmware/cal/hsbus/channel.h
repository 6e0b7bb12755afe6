// Opening an HS-bus DMA channel by name, and the handle that its one user holds.
#pragma once

#include "cal/hsbus/dma.h"

class CalHsBus_t {
public:
    enum class State : std::uint8_t { Open = 1, Acquired = 2, Error = 3, Unavailable = 4 };

    [[nodiscard]] State state() const { return mState; }
    // Acquiring a handle that is not merely open leaves it in `State::Error`.
    bool acquire();
    bool release();

    CalHsBusDma_t& dma() { return mDma; }

    // As `CalHsBusDma_t::receive`. The buffer's first word then holds the ingress port's id and the sub-port, a byte
    // each, and the frame follows it.
    [[nodiscard]] int receive(std::uint16_t& index, std::uint8_t*& buffer);
    [[nodiscard]] std::uint32_t receiveErrors() const { return mReceiveErrors; }

private:
    friend CalHsBus_t* CalHsBusOpen(const char* name);
    friend void CalHsBusStopDma();

    State mState = State::Unavailable;
    CalHsBusDma_t mDma;
    std::uint32_t mReceiveErrors = 0;
};

// Opens "hsbus0" to "hsbus7"; null for any other name. Without the controller, or without memory for the buffers, the
// handle is `State::Unavailable`.
CalHsBus_t* CalHsBusOpen(const char* name);

// Ends the controller's access to memory for all channels, and closes them for good. Call it before another program
// gets the heap, in which the receive buffers lie, and before the logic that holds the controller is configured again.
// It touches no register if no channel was ever opened.
void CalHsBusStopDma();
