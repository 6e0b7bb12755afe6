// Writes the buffered log as text to a byte stream, as fast as the stream takes it. An empty line marks lost lines.
#pragma once

#include "cmb/streams/byte_stream.h"
#include "cmb/syslog/syslog_buffer.h"

namespace cmb {

class SyslogStreamer {
public:
    // Not while the reactor is filling the buffer on another thread.
    SyslogStreamer(streams::IOutAsyncByteStream& out, SyslogBuffer& buffer, cc::syslog::Level minimumLevel = 0);

private:
    static constexpr std::size_t kStagingSize = 250;

    void onWritable();
    void fetchAndWrite();
    void stage(const SyslogEntry& entry);

    streams::IOutAsyncByteStream& mOut;
    cc::syslog::Level mMinimumLevel;
    // While it holds anything, a write notification has been requested.
    ByteRing mStaging = makeByteRing(kStagingSize);
    SyslogBuffer::Reader mReader;
    std::unique_ptr<mim::ISubscriber> mWriteListener;
};

}  // namespace cmb
