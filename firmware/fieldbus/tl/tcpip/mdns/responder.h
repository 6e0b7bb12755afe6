// The multicast DNS responder of one interface (RFC 6762, RFC 6763): it probes for its names, takes others when they
// are in use, announces its records, answers queries and says goodbye. It knows nothing of the stack below it and has
// no lock; its owner passes in the datagrams and the time.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <random>

#include "fieldbus/common/util/fieldbus_util.h"
#include "fieldbus/tl/tcpip/endpoint.h"
#include "fieldbus/tl/tcpip/mdns/zone.h"

namespace fieldbus::tl::tcpip::mdns {

inline constexpr Endpoint kGroup{common::util::ipv4(224, 0, 0, 251), 5353};

class Responder {
public:
    using Time = std::chrono::milliseconds;
    using Send = std::function<void(cc::ByteView message, Endpoint destination)>;

    Responder(Directory& directory, std::string interfaceName, std::uint32_t randomSeed, Send send);

    // Begins to probe with this address, also when it was running with another.
    void start(std::uint32_t address, Time now);
    // Probes and announces again after the directory has changed. Does nothing while stopped.
    void restart(Time now);
    // Falls silent. Call `withdraw` first while the address is still usable.
    void stop() { mState = State::Stopped; }
    // Tells the link that these records are gone, if it has been told of them.
    void withdraw(const Zone::Set& records);

    void receive(cc::ByteView datagram, Endpoint sender, Time now);
    // Sends what has become due. To be called every few milliseconds.
    void poll(Time now);

private:
    enum class State { Stopped, Probing, Announcing, Settled };
    enum class Style { Normal, Goodbye };

    void probeFrom(Time start);
    void advance(Time now);
    void sendProbes();
    void checkForConflicts(const Message& response, Time now);
    [[nodiscard]] bool conflicts(std::size_t claim, const Record& foreign) const;
    [[nodiscard]] bool losesTieBreak(std::size_t claim, const Message& probe) const;

    void answerQuery(const Message& query, Endpoint sender, Time now);
    void answerOneShotQuery(const Message& query, Endpoint sender);
    [[nodiscard]] Zone::Set knownAnswers(const Message& query) const;
    [[nodiscard]] Zone::Set multicastSince(Time since) const;
    void schedule(const Zone::Set& answers, const Header& query, Time now);
    void multicast(const Zone::Set& answers, Time now);
    void respond(const Zone::Set& answers, Endpoint destination, Style style);
    Time randomDelay(Time least, Time most);

    Zone mZone;
    Send mSend;
    std::minstd_rand mRandom;

    State mState = State::Stopped;
    int mSentInState = 0;
    Time mNextStep{};
    int mConflicts = 0;

    Zone::Set mPending;
    Time mPendingDue{};
    bool mDefending = false;
    std::array<std::optional<Time>, Zone::kSize> mLastMulticast;
};

}  // namespace fieldbus::tl::tcpip::mdns
