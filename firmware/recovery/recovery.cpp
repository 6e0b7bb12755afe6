// Fallback mode of the recovery image: a service tool installs firmware over Ethernet.
#include <optional>
#include <stdexcept>

#include "recovery/boot_up_indication.h"
#include "recovery/ludrin_server.h"
#include "tovra/log.h"
#include "tovra/network/ethernet_link.h"
#include "tovra/network/networking_thread.h"
#include "tovra/recovery_interface.h"

namespace tovra {
namespace {

// The link of the boot-up indication and of the request server.
constexpr const char* kInterfaceName = "X0";

class Recovery final : public IRecovery {
public:
    explicit Recovery(cc::syslog::ISyslog& syslog) : mStack(kInterfaceName, syslog.getLogger()) { openLink(); }

    int start(FallbackReason reason, volume_mount_status_s& flash0Status) override {
        requireValid();
        while (mLinkUp) {
            const ServerOutcome outcome =
                serveRound(reason == FallbackReason::None ? FallbackReason::Unknown : reason, flash0Status);
            // The stack can only be started afresh, and the boot-up indication needs the link without it.
            stopTcpIpStack(mStack);
            openLink();
            if (outcome.timedOut && outcome.hadClient) {
                // The caller resets the board, so that what the client installed is what starts.
                print_syncro("Fallback mode served a client and timed out, resetting the board\r\n");
                return 1;
            }
            if (outcome.timedOut) {
                return 0;
            }
        }
        print_syncro("Failed to start eth link, unable to continue with starting fallback mode...\r\n");
        return 0;
    }

    bool startSendingBootUpIndication() override {
        requireValid();
        if (mLinkUp) {
            log("Start sending boot up indication...");
            mIndication.emplace(mStack.networkInterface());
        }
        return mLinkUp;
    }

    bool bootAckReceived() override {
        requireValid();
        return mIndication && mIndication->stopAndCheck();
    }

    void cleanup() override {
        requireValid();
        if (mLinkUp) {
            stopTcpIpStack(mStack);
        }
        mInvalid = true;
    }

private:
    void requireValid() const {
        if (mInvalid) {
            throw std::runtime_error("Recovery class is invalid state! recreate object after cleanup!");
        }
    }

    // A dead link must not keep the board from booting.
    void openLink() {
        try {
            mLinkUp = startEthLink(mStack);
        } catch (const std::exception& error) {
            log("%s", error.what());
            mLinkUp = false;
        }
    }

    ServerOutcome serveRound(FallbackReason reason, volume_mount_status_s& flash0Status) {
        log("Starting fallback mode...");
        log("Setting up networking...");
        NetworkingThread networking(mStack);
        try {
            networking.startAndWaitTillInitialized(reason);
        } catch (const std::exception& error) {
            log("Exception from networking thread startup! %s", error.what());
            return {};
        }

        OwnedSocket listener("closing ludrin socket failed with error %d\r\n");
        if (!openLudrinSocket(listener)) {
            return {};
        }
        try {
            const ServerOutcome outcome = processLudrinData(listener, flash0Status);
            if (!outcome.timedOut) {
                print_syncro("Client ludrin connection processing failed\r\n");
            }
            return outcome;
        } catch (const std::exception& error) {
            log("Exception when processing ludrin connection: %s", error.what());
            return {};
        }
    }

    fieldbus::tl::tcpip::facade::TcpIpStack mStack;
    std::optional<BootUpIndication> mIndication;
    bool mLinkUp = false;
    bool mInvalid = false;
};

}  // namespace

std::unique_ptr<IRecovery> makeRecovery(cc::syslog::ISyslog& syslog, cal::cpudriver::ExitHandler& /*exitHandler*/) {
    return std::make_unique<Recovery>(syslog);
}

}  // namespace tovra
