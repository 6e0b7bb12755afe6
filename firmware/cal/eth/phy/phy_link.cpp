#include "cal/eth/phy/phy_link.h"

#include <array>
#include <utility>

#include "cal/eth/phy/mic_phy_device.h"
#include "cal/eth/phy/mii.h"
#include "cal/eth/phy/ti_phy_device.h"

namespace cal {
namespace {

using namespace phy::mode;

constexpr std::array kFactories{&TIPhyDeviceFactory::create, &MicPhyDeviceFactory::create};

constexpr std::uint16_t kNobodyAnswers = 0xFFFF;
constexpr std::uint16_t kAbilitiesOfEveryPhy =
    mii::status::kCan10Full | mii::status::kCan10Half | mii::status::kCanNegotiate;

std::uint32_t speedsOf(std::uint32_t mode) {
    return (mode & (k1000Mbit | k100Mbit | k10Mbit)) / k1000Mbit;
}

std::uint32_t duplexesOf(std::uint32_t mode) {
    return (mode & (kFullDuplex | kHalfDuplex)) / kFullDuplex;
}

// Runs a query on the caller's word, which keeps its value where the query leaves its result alone.
template <typename Result>
bool query(IPhyDevice& device, bool (IPhyDevice::*get)(Result*), std::uint32_t* value) {
    auto result = static_cast<Result>(*value);
    if (!(device.*get)(&result)) {
        return false;
    }
    *value = static_cast<std::uint32_t>(result);
    return true;
}

}  // namespace

PhyLink::PhyLink(std::shared_ptr<IPhyAccess> access) : mAccess(std::move(access)) {}

bool PhyLink::open() {
    for (std::uint32_t address = mStartAddress; address <= mii::kLastAddress; ++address) {
        if (isPresent(address)) {
            return attachDriver(address);
        }
    }
    return false;
}

bool PhyLink::isPresent(std::uint32_t address) {
    std::uint16_t status = 0;
    return mAccess->phyRead(address, mii::kStatus, &status) && status != kNobodyAnswers &&
           (status & kAbilitiesOfEveryPhy) == kAbilitiesOfEveryPhy;
}

bool PhyLink::attachDriver(std::uint32_t address) {
    std::uint16_t identifier1 = 0;
    std::uint16_t identifier2 = 0;
    if (!mAccess->phyRead(address, mii::kIdentifier1, &identifier1) ||
        !mAccess->phyRead(address, mii::kIdentifier2, &identifier2)) {
        return false;
    }
    for (const auto create : kFactories) {
        mDevice = create(mAccess, address, identifier1, identifier2);
        if (mDevice) {
            mFoundAddress = address;
            return true;
        }
    }
    return false;
}

bool PhyLink::setParameter(phy::keys::parameter key, std::uint32_t value) {
    using phy::keys::parameter;
    if (key == parameter::StartAddress && value >= 1 && value <= mii::kLastAddress) {
        mStartAddress = value;
        return true;
    }
    if (!mDevice) {
        return false;
    }
    switch (key) {
        case parameter::Init: return mDevice->init();
        case parameter::StartSelfTest: return mDevice->startSelfTest();
        case parameter::StartLineDiagnostic: return mDevice->startLineDiagnostic();
        case parameter::ControlOption: return mDevice->setControlOption(value != 0);
        case parameter::Reset: return mDevice->reset();
        case parameter::Loopback: return mDevice->setLoopback(value != 0);
        case parameter::PinConfiguration: return mDevice->configurePins(value);
        case parameter::Advertise: return mDevice->setAdvertisement(speedsOf(value), duplexesOf(value));
        case parameter::LinkMode: return setLinkMode(value);
        case parameter::MdiMode: return mDevice->setMdiMode(static_cast<phy::MdiMode>(value));
        case parameter::PowerDown: return mDevice->setPowerDown(value != 0);
        default: return false;
    }
}

bool PhyLink::setLinkMode(std::uint32_t mode) {
    if ((mode & kNegotiate) != 0) {
        return mDevice->restartAutoNegotiation();
    }
    phy::Speed speed = phy::Speed::Mbit100;
    if ((mode & k1000Mbit) != 0) {
        speed = phy::Speed::Mbit1000;
    } else if ((mode & (k100Mbit | k10Mbit)) == k10Mbit) {
        speed = phy::Speed::Mbit10;
    }
    const bool halfOnly = (mode & (kFullDuplex | kHalfDuplex)) == kHalfDuplex;
    return mDevice->setForcedMode(speed, halfOnly ? phy::Duplex::Half : phy::Duplex::Full);
}

bool PhyLink::getDiagnostic(phy::keys::diagnostic key, std::uint32_t* value) {
    using phy::keys::diagnostic;
    if (!mDevice || value == nullptr) {
        return false;
    }
    switch (key) {
        case diagnostic::LinkUp: return query(*mDevice, &IPhyDevice::getLinkUp, value);
        case diagnostic::LinkSpeed: return mDevice->getSpeed(value);
        case diagnostic::DuplexStatus: return query(*mDevice, &IPhyDevice::getDuplex, value);
        case diagnostic::SelfTestErrors: return mDevice->getSelfTestErrors(value);
        case diagnostic::LineDiagnosticResult: return query(*mDevice, &IPhyDevice::getLineDiagnosticResult, value);
        case diagnostic::PhyAddress: *value = mFoundAddress; return true;
        case diagnostic::AutoNegotiationStatus: return query(*mDevice, &IPhyDevice::getAutoNegotiationStatus, value);
        default: return false;
    }
}

}  // namespace cal
