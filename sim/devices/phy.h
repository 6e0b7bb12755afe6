// An Ethernet PHY as its management interface shows it: the registers of IEEE 802.3 clause 22, a reset and an
// auto-negotiation that take their time, and a cable with a partner at its other end.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "sim/devices/machine.h"

namespace sim {

class Phy : public MdioBus {
public:
    struct Mode {
        unsigned megabits;
        bool fullDuplex;
    };

    struct Partner {
        bool negotiates = true;
        // As in the advertisement register. One that does not negotiate is recognised by its speed alone.
        std::uint16_t abilities = 0x01E0;
        bool gigabit = false;
    };

    std::uint16_t read(unsigned phyAddress, unsigned reg) final;
    void write(unsigned phyAddress, unsigned reg, std::uint16_t value) final;

    // Nothing pulls the cable.
    void plug(std::optional<Partner> partner);
    // A register as it is stored, without the side effects of an access. Numbers above 31 are extended registers.
    [[nodiscard]] std::uint16_t peek(unsigned reg) const;

    Time resetTime = std::chrono::milliseconds(1);

protected:
    using Registers = std::map<unsigned, std::uint16_t>;

    Phy(Machine& machine, unsigned address, Registers defaults);

    // The chip's own registers. What they do not handle is plain storage.
    virtual std::optional<std::uint16_t> readVendor(unsigned reg) = 0;
    virtual void vendorWritten(unsigned /*reg*/, std::uint16_t /*value*/) {}

    void startReset();
    [[nodiscard]] bool isResetting() const { return mMachine.now() < mResetEnds; }
    // Nothing while there is no link.
    [[nodiscard]] std::optional<Mode> link() const;
    [[nodiscard]] bool hasNegotiated() const;
    [[nodiscard]] bool loopsBack() const;

    Machine& mMachine;
    Registers mRegisters;

private:
    std::uint16_t readRegister(unsigned reg);
    void writeControl(std::uint16_t value);
    void restartNegotiation();
    // The register that an access to `reg` really reaches.
    [[nodiscard]] unsigned resolve(unsigned reg) const;
    [[nodiscard]] std::optional<Mode> negotiatedMode() const;
    [[nodiscard]] std::uint16_t partnerAbilities() const;

    unsigned mAddress;
    Registers mDefaults;
    std::optional<Partner> mPartner = Partner{};
    // What was being advertised when the negotiation began.
    std::uint16_t mOffer = 0;
    bool mOffersGigabit = false;
    Time mResetEnds{};
    Time mNegotiationEnds{};
};

}  // namespace sim
