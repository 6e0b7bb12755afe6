/*
 * Turns the settings of the fuses, the fault and the design ID into the constructor arguments of
 * the two blocks; an unknown fault name throws before either is built.
 */
#include "sim/board/programmable_logic.h"

#include <map>
#include <stdexcept>

namespace sim {
namespace {

using Fault = DeviceConfiguration::Fault;

// The spelling must match exactly, case included.
Fault faultNamed(const std::string& name) {
    static const std::map<std::string, Fault> kFaults{
        {"none", Fault::None},
        {"queue-full", Fault::QueueFull},
        {"init-stuck-high", Fault::InitStuckHigh},
        {"init-stuck-low", Fault::InitStuckLow},
        {"dma-error", Fault::DmaError},
        {"never-done", Fault::NeverDone},
    };
    if (!kFaults.contains(name)) {
        throw std::runtime_error("the logic has no fault named " + name);
    }
    return kFaults.at(name);
}

// Each word is looked up by itself and keeps its default where the setting is missing or null:
// [null, 7] gives 0x5402, 7, 0, 0, 0. Only the low 32 bits of a number are kept.
DesignId::Words designIdOf(const Settings& settings) {
    DesignId::Words words{0x5402, 1, 0, 0, 0};
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint32_t>(settings.number("/logic/design_id/" + std::to_string(i), words[i]));
    }
    return words;
}

}  // namespace

ProgrammableLogic::ProgrammableLogic(Machine& machine, const Settings& settings)
    : configuration(machine,
                    {.jtagDisabled = settings.flag("/fuses/jtag_disabled"),
                     .secureBoot = settings.flag("/fuses/secure_boot"),
                     .aesKey = settings.flag("/fuses/aes_key")},
                    faultNamed(settings.text("/logic/fault", "none"))),
      designId(machine, designIdOf(settings)) {}

}  // namespace sim
