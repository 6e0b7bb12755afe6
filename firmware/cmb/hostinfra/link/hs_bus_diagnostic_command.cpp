#include "cmb/hostinfra/link/hs_bus_diagnostic_command.h"

#include <span>

#include "cal/hsbus/dma.h"

namespace cmb::hostinfra::link {
namespace {

void printChannels(cc::shell::IShellView& view, const char* heading, std::span<const std::uint32_t> counts) {
    view.print("%s", heading);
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
    view.print("RX FIFO full: %d\r\n", static_cast<int>(counters.rxFifoFull));
    view.print("RX Packet ready: %d\r\n", static_cast<int>(counters.rxPacketReady));
    view.print("RX Message error: %d\r\n", static_cast<int>(counters.rxMessageError));
    view.print("TX FIFO empty: %d\r\n", static_cast<int>(counters.txFifoEmpty));
    printChannels(view, "RX FIFO message error: ", counters.rxFifoMessageError);
    view.print("RX length error: %d\r\n", static_cast<int>(counters.rxLengthError));
    view.print("RX BID error: %d\r\n", static_cast<int>(counters.rxBidError));
    printChannels(view, "RX FIFO message drop: ", counters.rxFifoMessageDrop);
}

}  // namespace cmb::hostinfra::link
