#include "cmb/streams/std_out_stream.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace cmb::streams {
namespace {

constexpr int kRetryDelayMs = 100;

class StandardOutput final : public ICharacterOutput {
public:
    bool put(char character) override { return std::putc(character, stdout) != EOF; }
    void flush() override { std::fflush(stdout); }
};

}  // namespace

ICharacterOutput& standardOutput() {
    static StandardOutput output;
    return output;
}

StdOutStream::StdOutStream(mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger, const std::string& name,
                           ICharacterOutput& output)
    : mLogger(std::move(logger)),
      mWriteNotifier(mim, name + ":Write"),
      mOutput(output),
      mStateMutex(name + "iostate"),
      mWakeUp(0, name + "wrt"),
      mWorker(mLogger, {name, hostinfra::kPriorityLowest}, [this] { run(); }) {}

StdOutStream::~StdOutStream() {
    mLogger->makeLine1() << "StdOutStream::stop";
    mStop = true;
    mWakeUp.signal();
    mWorker.join();
}

void StdOutStream::write(ByteRing& buffer) {
    if (!mReady.exchange(false)) {
        return;
    }
    mChunkSize = std::min(buffer.size(), kChunkSize);
    std::copy_n(buffer.begin(), mChunkSize, mChunk.begin());
    buffer.erase_begin(mChunkSize);
    mWakeUp.signal();
}

void StdOutStream::setstate(std::ios_base::iostate state) {
    const std::lock_guard lock(mStateMutex);
    mState = state;
    if (state != std::ios_base::goodbit) {
        mOutputFailed = true;
    }
}

std::ios_base::iostate StdOutStream::rdstate() const {
    const std::lock_guard lock(mStateMutex);
    return mState;
}

void StdOutStream::run() {
    for (mWakeUp.wait(); !mStop; mWakeUp.wait()) {
        for (const char character : std::span(mChunk).first(mChunkSize)) {
            put(character);
        }
        mReady = true;
        mWriteNotifier.ready();
        mOutput.flush();
    }
}

void StdOutStream::put(char character) {
    while (!mStop && (mOutputFailed.exchange(false) || !mOutput.put(character))) {
        threadSleep(kRetryDelayMs);
    }
}

}  // namespace cmb::streams
