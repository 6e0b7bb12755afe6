// The time unit in the programmable logic. What its registers mean is the business of the HS bus's network time.
#pragma once

#include <cstdint>

namespace cal {

class ITime {
public:
    virtual ~ITime() = default;

    [[nodiscard]] virtual bool isAvailable() const = 0;
    virtual void writeRegister4(std::uint32_t value) = 0;
    virtual std::uint16_t readRegister4() = 0;
    virtual std::uint32_t readRegister8() = 0;
    // Reads the register and clears it.
    virtual std::uint32_t takeRegister12() = 0;
    virtual std::uint32_t readRegister16() = 0;
    [[nodiscard]] virtual std::uint32_t counterModulus() const = 0;
};

class Time final : public ITime {
public:
    // Made on first use.
    static Time& instance();

    Time();

    [[nodiscard]] bool isAvailable() const override;
    [[nodiscard]] std::uint8_t version() const;
    void writeRegister4(std::uint32_t value) override;
    std::uint16_t readRegister4() override;
    std::uint32_t readRegister8() override;
    std::uint32_t takeRegister12() override;
    std::uint32_t readRegister16() override;
    [[nodiscard]] std::uint32_t counterModulus() const override;

private:
    std::uint32_t mIdentity;
};

}  // namespace cal
