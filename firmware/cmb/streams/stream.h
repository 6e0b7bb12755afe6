// What all streams share: a state, polling conditions, and notifiers whose listeners run on the reactor thread.
#pragma once

#include <functional>
#include <ios>
#include <map>
#include <memory>
#include <string>

#include "cmb/async/notifier.h"

namespace cmb::streams {

// Conditions that the temporal scheduler's thread may poll.
class ITemporalStreamNotify {
public:
    virtual ~ITemporalStreamNotify() = default;

    virtual bool readAvail() const = 0;
    virtual bool writeAvail() const = 0;
    virtual bool exceptAvail() const = 0;
};

class IStreamBase : public ITemporalStreamNotify {
public:
    IStreamBase() = default;
    IStreamBase(const IStreamBase&) = delete;
    IStreamBase& operator=(const IStreamBase&) = delete;

    virtual void setstate(std::ios_base::iostate state) = 0;
    virtual std::ios_base::iostate rdstate() const = 0;
    virtual void clear(std::ios_base::iostate state) = 0;

    // Binds the stream to those it depends on. Its factory sets it and its creator runs it once; it may be empty.
    std::function<void()> mConnectHandler;
};

class IAsyncStreamReadNotify {
public:
    virtual ~IAsyncStreamReadNotify() = default;
    virtual async::INotifier& readNotifier() = 0;
};

class IAsyncStreamWriteNotify {
public:
    virtual ~IAsyncStreamWriteNotify() = default;
    virtual async::INotifier& writeNotifier() = 0;
};

class IAsyncStreamExceptNotify {
public:
    virtual ~IAsyncStreamExceptNotify() = default;
    virtual async::INotifier& exceptNotifier() = 0;
};

class IAsyncStreamNotify : public IAsyncStreamReadNotify,
                           public IAsyncStreamWriteNotify,
                           public IAsyncStreamExceptNotify {};

// A PDU does not fit the stream's MTU or the reader's buffer.
class StreamBufException : public std::ios_base::failure {
public:
    explicit StreamBufException(const std::string& message) : std::ios_base::failure(message) {}
};

using StreamStore = std::map<std::string, std::unique_ptr<IStreamBase>>;

}  // namespace cmb::streams
