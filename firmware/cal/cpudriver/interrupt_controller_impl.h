// The chip's interrupt controller for one core or for two. With two it starts core 1, and stops it at its end.
#pragma once

#include <memory>

#include "cal/cpudriver/interrupt_controller.h"
#include "cc/bounded_queue.h"
#include "cc/syslog/logger.h"

namespace cal::cpudriver {

class Core1Starter;

class InterruptControllerImpl final : public InterruptController {
public:
    // Throws std::invalid_argument for more than two cores. If core 1 does not start within a minute, that is logged
    // and the controller works with one.
    InterruptControllerImpl(std::shared_ptr<cc::syslog::ILogger> logger, std::uint16_t coreCount);
    ~InterruptControllerImpl() override;

    [[nodiscard]] std::uint16_t getCoreId() const override;
    [[nodiscard]] std::uint16_t getCoreCount() const override { return mCore1 ? 2 : 1; }

    void setPriority(std::uint32_t id, std::uint32_t priority) override;
    void setTarget(std::uint32_t id, const std::vector<std::uint16_t>& cores) override;
    void setVector(std::uint16_t core, std::uint32_t id, InterruptHandler handler, void* argument) override;
    void clearVector(std::uint16_t core, std::uint32_t id) override;
    void setManualAck(std::uint32_t id, bool manual) override;

    void triggerSwi(std::uint32_t id) override;
    [[nodiscard]] std::uint32_t allocSwi() override;
    void freeSwi(std::uint32_t id) override;

private:
    static constexpr std::uint32_t kSoftwareInterrupts = 16;

    // What both ports' constructors do first: refuse more than two cores, and make every software interrupt free.
    void prepare(std::uint16_t coreCount);

    cc::BoundedQueue<std::uint32_t> mFreeSwis{kSoftwareInterrupts};
    std::unique_ptr<Core1Starter> mCore1;
};

}  // namespace cal::cpudriver
