// The operations of an Ethernet PHY's driver.
#pragma once

#include <cstdint>

namespace cal {

namespace phy {

enum class Speed : std::uint8_t { Mbit1000 = 1, Mbit100 = 2, Mbit10 = 4 };
enum class Duplex : std::uint8_t { Full = 1, Half = 2 };
enum class MdiMode : std::uint8_t { Automatic = 0, Crossed = 1, Straight = 2 };

enum class NegotiationStatus : std::uint8_t {
    Off = 0,
    InProgress = 1,
    Negotiated = 2,
    DetectedHalfDuplex = 3,  // The partner does not negotiate and was recognised at 10 or 100 Mbit/s.
    DetectedOther = 4,
};

// Whether a set made of Speed or Duplex bits holds one of them.
template <typename Bit>
constexpr bool holds(std::uint32_t set, Bit bit) {
    return (set & static_cast<std::uint32_t>(bit)) != 0;
}

}  // namespace phy

// Every operation answers false when an MDIO access fails or the chip cannot do it. Resets and some
// auto-negotiations put the calling task to sleep for up to five seconds.
class IPhyDevice {
public:
    virtual ~IPhyDevice() = default;

    virtual bool init() = 0;
    virtual bool reset() = 0;
    virtual bool setForcedMode(phy::Speed speed, phy::Duplex duplex) = 0;
    // The arguments are sets of phy::Speed and phy::Duplex bits.
    virtual bool setAdvertisement(std::uint32_t speeds, std::uint32_t duplexes) = 0;
    virtual bool setMdiMode(phy::MdiMode mode) = 0;
    virtual bool restartAutoNegotiation() = 0;
    virtual bool getLinkUp(bool* up) = 0;
    virtual bool getSpeed(std::uint32_t* megabits) = 0;
    virtual bool getDuplex(bool* full) = 0;

    virtual bool startSelfTest() { return false; }
    virtual bool getSelfTestErrors(std::uint32_t* /*errors*/) { return false; }
    virtual bool startLineDiagnostic() { return false; }
    // False also while the measurement is running.
    virtual bool getLineDiagnosticState(bool* /*passed*/) { return false; }
    // Metres to the nearest fault, negative for a short circuit; left unchanged when the cable has no fault.
    virtual bool getLineDiagnosticResult(std::int32_t* /*distance*/) { return false; }
    virtual bool setLoopback(bool /*on*/) { return false; }
    virtual bool setControlOption(bool /*on*/) { return false; }
    virtual bool configurePins(std::uint32_t /*value*/) { return false; }
    virtual bool setPowerDown(bool /*on*/) { return false; }
    virtual bool getAutoNegotiationStatus(phy::NegotiationStatus* /*status*/) { return false; }
};

}  // namespace cal
