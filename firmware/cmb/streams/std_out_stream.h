// Writes to a standard stream on a thread of its own, so that the reactor never waits for the console.
#pragma once

#include <array>
#include <atomic>
#include <ostream>
#include <string>

#include "cmb/async/polled_mim_notifier.h"
#include "cmb/hostinfra/semaphore.h"
#include "cmb/hostinfra/thread.h"
#include "cmb/streams/byte_stream.h"

namespace cmb::streams {

class StdOutStream final : public IOutAsyncByteStream {
public:
    StdOutStream(mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger, const std::string& name,
                 std::ostream& output);
    ~StdOutStream() override;

    // Takes one chunk, or nothing while the one before is still being written.
    void write(ByteRing& buffer) override;
    async::INotifier& writeNotifier() override { return mWriteNotifier; }

    [[nodiscard]] bool readAvail() const override { return false; }
    [[nodiscard]] bool writeAvail() const override { return mReady; }
    [[nodiscard]] bool exceptAvail() const override { return false; }

    // Both store the state, and add its bits to that of the standard stream.
    void setstate(std::ios_base::iostate state) override;
    void clear(std::ios_base::iostate state) override { setstate(state); }
    [[nodiscard]] std::ios_base::iostate rdstate() const override;

private:
    static constexpr std::size_t kChunkSize = 64;

    void run();
    void put(char character);

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    async::PolledMimNotifier mWriteNotifier;
    std::ostream& mOutput;

    // The chunk is the writer's while this is set, and the worker's while it is not.
    std::atomic<bool> mReady{true};
    std::array<char, kChunkSize> mChunk{};
    std::size_t mChunkSize = 0;

    mutable hostinfra::Mutex mStateMutex;
    std::ios_base::iostate mState = std::ios_base::goodbit;

    std::atomic<bool> mStop{false};
    hostinfra::Semaphore mWakeUp;
    hostinfra::Thread mWorker;
};

}  // namespace cmb::streams
