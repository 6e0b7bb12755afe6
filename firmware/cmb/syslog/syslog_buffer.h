// Keeps the latest lines of the log for its readers and for the dump of the fatal stop.
// It takes them from the logging system on the reactor thread, where its readers run too. Its entries are made once,
// each with the room of a slot of the log, so the heap that it holds does not change after its construction.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cc/syslog/reader.h"
#include "cmb/hostinfra/abort_printer.h"
#include "cmb/mim/mim_interface.h"

namespace cmb {

struct SyslogEntry {
    Uid source;  // `UID_ZERO` for this node
    cc::syslog::LogLine line;
};

class SyslogBuffer {
public:
    // Sees every line held, or if the ring has wrapped already, only the new ones.
    class Reader {
    public:
        // `onNewLines` is called after each batch.
        Reader(SyslogBuffer& buffer, std::function<void()> onNewLines);
        ~Reader() { mBuffer.mReaders.remove(this); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        [[nodiscard]] bool hasLine() const { return mReadIndex != mBuffer.mWriteIndex; }
        const SyslogEntry& takeLine();
        // How many lines were overwritten before they were taken, since the last call.
        std::uint32_t takeLostCount() { return std::exchange(mLost, 0); }

    private:
        friend class SyslogBuffer;

        SyslogBuffer& mBuffer;
        std::uint32_t mReadIndex;
        std::uint32_t mLost = 0;
        std::function<void()> mNotify;
    };

    SyslogBuffer(const std::string& name, std::uint32_t capacity, std::shared_ptr<cc::syslog::ISyslogReader> source,
                 mim::IMim& mim, cal::cpudriver::ExitHandler& exitHandler);
    ~SyslogBuffer();

    void start();

    void onAbort(cal::cpudriver::ExitInfoPrinter& printer);

private:
    void copyLines();
    void append(const cc::syslog::LogLine& line);
    [[nodiscard]] std::uint32_t after(std::uint32_t index) const {
        return index + 1 == mEntries.size() ? 0 : index + 1;
    }

    std::vector<SyslogEntry> mEntries;
    // Atomic for the dump, which may interrupt the reactor.
    std::atomic<std::uint32_t> mWriteIndex{0};
    std::atomic<bool> mFull{false};
    std::list<Reader*> mReaders;
    std::shared_ptr<cc::syslog::ISyslogReader> mSource;
    bool mStarted = false;
    std::unique_ptr<mim::IInvoker> mInvoker;
    hostinfra::AbortPrinter mAbortPrinter;
};

}  // namespace cmb
