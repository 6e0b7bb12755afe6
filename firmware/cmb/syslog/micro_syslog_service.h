// The service that brings the log to the console. Once started it runs until it is destroyed, which must not happen
// while the reactor runs.
#pragma once

#include "cc/syslog/syslog.h"
#include "cmb/async/service.h"
#include "cmb/streams/std_out_stream.h"
#include "cmb/syslog/syslog_streamer.h"

namespace cmb {

class MicroSyslogService final : public async::IService {
public:
    MicroSyslogService(std::string name, mim::IMim& mim, cc::syslog::ISyslog& syslog,
                       cal::cpudriver::ExitHandler& exitHandler,
                       streams::ICharacterOutput& console = streams::standardOutput())
        : mName(std::move(name)),
          mBuffer(mName, kLinesKept, syslog.getReader(), mim, exitHandler),
          mConsole(mim, syslog.getLogger(), mName, console),
          mStreamer(mConsole, mBuffer) {}

    [[nodiscard]] const std::string& getName() const override { return mName; }
    void start() override { mBuffer.start(); }
    void stop() override {}

private:
    static constexpr std::uint32_t kLinesKept = 500;

    std::string mName;
    SyslogBuffer mBuffer;
    streams::StdOutStream mConsole;
    SyslogStreamer mStreamer;
};

}  // namespace cmb
