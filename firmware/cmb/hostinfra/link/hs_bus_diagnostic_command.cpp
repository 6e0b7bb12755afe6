#include "cmb/hostinfra/link/hs_bus_diagnostic_command.h"

#include <span>

#include "cal/hsbus/dma.h"

namespace cmb::hostinfra::link {
namespace {

void printCounter(cc::shell::IShellView& view, const char* name, std::uint32_t count) {
    view.print("%s: %d\r\n", name, static_cast<int>(count));
}

void printChannels(cc::shell::IShellView& view, const char* name, std::span<const std::uint32_t> counts) {
    view.print("%s: ", name);
    for (int channel = 0; const std::uint32_t count : counts) {
        view.print("%d: %d ", channel++, static_cast<int>(count));
    }
    view.print("\r\n");
}

}  // namespace

void HsBusDiagnosticCommand3::execute(const cc::shell::CommandArguments& /*arguments*/, cc::shell::IShellView& view,
                                      cc::shell::IShellMenu* /*menu*/) {
    CalHsBusDma_t::serviceIrq();
    const CalHsBusDmaCounters_t counters = CalHsBusDma_t::getCounters();

    view.print("HSBus DMA Controller interrupt status counters: \r\n");
    printCounter(view, "RX FIFO full", counters.rxFifoFull);
    printCounter(view, "RX Packet ready", counters.rxPacketReady);
    printCounter(view, "RX Message error", counters.rxMessageError);
    printCounter(view, "TX FIFO empty", counters.txFifoEmpty);
    printChannels(view, "RX FIFO message error", counters.rxFifoMessageError);
    printCounter(view, "RX length error", counters.rxLengthError);
    printCounter(view, "RX BID error", counters.rxBidError);
    printChannels(view, "RX FIFO message drop", counters.rxFifoMessageDrop);
}

}  // namespace cmb::hostinfra::link
