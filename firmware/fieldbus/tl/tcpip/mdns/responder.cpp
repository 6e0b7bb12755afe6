#include "fieldbus/tl/tcpip/mdns/responder.h"

#include <algorithm>
#include <utility>

#include "fieldbus/tl/tcpip/mdns/message_writer.h"

namespace fieldbus::tl::tcpip::mdns {
namespace {

using namespace std::chrono_literals;
using Section = Message::Section;

// The counts and times of RFC 6762, sections 5 to 9.
constexpr int kProbes = 3;
constexpr auto kProbeInterval = 250ms;
constexpr int kAnnouncements = 2;
constexpr auto kAnnouncementInterval = 1s;
constexpr auto kPauseAfterLostTieBreak = 1s;
constexpr int kConflictsBeforeSlowingDown = 15;
constexpr auto kSlowProbePause = 5s;
constexpr auto kMulticastGap = 1s;
constexpr auto kCacheRefreshInterval = 30s;
constexpr std::pair kSharedAnswerDelay{20ms, 120ms};
constexpr std::pair kTruncatedQueryDelay{400ms, 500ms};
constexpr std::uint32_t kOneShotTtlSeconds = 10;

constexpr std::uint16_t kResponseFlags = Header::kResponse | Header::kAuthoritative;

// The first record of this name among the probe's proposals that comes after `previous`.
std::optional<Record> nextProposal(const Message& probe, const Name& name, const std::optional<Record>& previous) {
    std::optional<Record> next;
    probe.forEachRecord(Section::Authorities, [&](const Record& record) {
        if (record.name == name && (!previous || previous->precedes(record)) && (!next || record.precedes(*next))) {
            next = record;
        }
    });
    return next;
}

}  // namespace

Responder::Responder(Directory& directory, std::string interfaceName, std::uint32_t randomSeed, Send send)
    : mZone(directory, std::move(interfaceName)), mSend(std::move(send)), mRandom(randomSeed) {}

void Responder::start(std::uint32_t address, Time now) {
    mZone.setAddress(address);
    probeFrom(now + randomDelay(0ms, kProbeInterval));
}

void Responder::restart(Time now) {
    if (mState != State::Stopped) {
        probeFrom(now);
    }
}

void Responder::withdraw(const Zone::Set& records) {
    if (mState == State::Announcing || mState == State::Settled) {
        respond(records, kGroup, Style::Goodbye);
    }
}

void Responder::receive(cc::ByteView datagram, Endpoint sender, Time now) {
    const auto message = mState == State::Stopped ? std::nullopt : Message::decode(datagram);
    if (!message || (message->header().flags & (Header::kOpcodeField | Header::kErrorField)) != 0) {
        return;
    }
    const bool fromResponder = sender.port == kGroup.port;
    if ((message->header().flags & Header::kResponse) != 0) {
        if (fromResponder) {
            checkForConflicts(*message, now);
        }
    } else if (mState == State::Probing) {
        for (std::size_t claim = 0; claim < Zone::kClaims; ++claim) {
            if (losesTieBreak(claim, *message)) {
                probeFrom(now + kPauseAfterLostTieBreak);
            }
        }
    } else if (fromResponder) {
        answerQuery(*message, sender, now);
    } else {
        answerOneShotQuery(*message, sender);
    }
}

void Responder::poll(Time now) {
    if (mState == State::Stopped) {
        return;
    }
    if (mState != State::Settled && now >= mNextStep) {
        advance(now);
    }
    if (mPending.any() && now >= mPendingDue) {
        multicast(mPending & ~multicastSince(now - (mDefending ? kProbeInterval : kMulticastGap)), now);
        mDefending = mDefending && mPending.any();
    }
}

void Responder::probeFrom(Time start) {
    mState = State::Probing;
    mSentInState = 0;
    mNextStep = start;
    mPending.reset();
}

void Responder::advance(Time now) {
    if (mState == State::Probing && mSentInState < kProbes) {
        sendProbes();
        ++mSentInState;
        mNextStep = now + kProbeInterval;
        return;
    }
    if (mState == State::Probing) {
        mSentInState = 0;
        mConflicts = 0;
    }
    multicast(Zone::announced(), now);
    mState = ++mSentInState < kAnnouncements ? State::Announcing : State::Settled;
    mNextStep = now + kAnnouncementInterval;
}

// One message for each name, since a TXT record may take a third of a frame.
void Responder::sendProbes() {
    for (std::size_t claim = 0; claim < Zone::kClaims; ++claim) {
        const auto name = mZone.nameOfClaim(claim);
        if (!name) {
            continue;
        }
        MessageWriter probe(0, 0);
        probe.add(&Header::questions, Question{*name, Type::Any, kClassInternet, mSentInState == 0});
        mZone.forEach(Zone::claim(claim), [&](std::size_t /*number*/, Record record) {
            record.unique = false;
            probe.add(&Header::authorities, record);
        });
        mSend(probe.finish(), kGroup);
    }
}

// A name that is in use while we probe is given up. One that we have announced is probed for again first.
void Responder::checkForConflicts(const Message& response, Time now) {
    bool found = false;
    for (std::size_t claim = 0; claim < Zone::kClaims; ++claim) {
        bool contested = false;
        response.forEachRecord(Section::All, [&](const Record& record) { contested |= conflicts(claim, record); });
        if (contested && mState == State::Probing) {
            mZone.rename(claim);
        }
        found |= contested;
    }
    if (found) {
        mConflicts = std::min(mConflicts + 1, kConflictsBeforeSlowingDown);
        probeFrom(now +
                  (mConflicts < kConflictsBeforeSlowingDown ? randomDelay(0ms, kProbeInterval) : kSlowProbePause));
    }
}

bool Responder::conflicts(std::size_t claim, const Record& foreign) const {
    if (foreign.ttlSeconds == 0 || foreign.type == Type::Nsec || mZone.nameOfClaim(claim) != foreign.name) {
        return false;
    }
    bool sameType = false;
    bool sameRecord = false;
    mZone.forEach(Zone::claim(claim), [&](std::size_t /*number*/, const Record& ours) {
        sameType |= ours.type == foreign.type;
        sameRecord |= ours.sameAs(foreign);
    });
    return !sameRecord && (sameType || mState == State::Probing);
}

// Both hosts compare their proposals in order; the one with the later record, or with records to spare, goes on.
bool Responder::losesTieBreak(std::size_t claim, const Message& probe) const {
    const auto name = mZone.nameOfClaim(claim);
    auto theirs = name ? nextProposal(probe, *name, std::nullopt) : std::nullopt;
    bool decided = false;
    mZone.forEach(Zone::claim(claim), [&](std::size_t /*number*/, const Record& ours) {
        if (!theirs || decided) {
            return;
        }
        if (theirs->precedes(ours)) {
            theirs.reset();
        } else if (ours.precedes(*theirs)) {
            decided = true;
        } else {
            theirs = nextProposal(probe, *name, theirs);
        }
    });
    return theirs.has_value();
}

void Responder::answerQuery(const Message& query, Endpoint sender, Time now) {
    Zone::Set forAll;
    Zone::Set forSender;
    query.forEachQuestion(
        [&](const Question& question) { (question.wantsUnicast ? forSender : forAll) |= mZone.answersTo(question); });

    const Zone::Set known = knownAnswers(query);
    if (query.header().questions == 0) {
        // The rest of a truncated query's known answers.
        mPending &= ~known;
    }
    forAll |= forSender & ~multicastSince(now - kCacheRefreshInterval);
    respond(forSender & ~forAll & ~known, sender, Style::Normal);
    schedule(forAll & ~known, query.header(), now);
}

// A plain DNS resolver wants its identifier and question back, and must not keep the answer for long.
void Responder::answerOneShotQuery(const Message& query, Endpoint sender) {
    MessageWriter response(query.header().id, kResponseFlags);
    Zone::Set answers;
    query.forEachQuestion([&](const Question& question) {
        if (response.add(&Header::questions, question)) {
            answers |= mZone.answersTo(question);
        }
    });
    const auto addAll = [&](MessageWriter::Section section, const Zone::Set& records) {
        mZone.forEach(records, [&](std::size_t /*number*/, Record record) {
            record.unique = false;
            record.ttlSeconds = kOneShotTtlSeconds;
            response.add(section, record);
        });
    };
    addAll(&Header::answers, answers);
    addAll(&Header::additionals, Zone::additionalsFor(answers));
    if (response.hasAnswers()) {
        mSend(response.finish(), sender);
    }
}

Zone::Set Responder::knownAnswers(const Message& query) const {
    Zone::Set known;
    mZone.forEach(Zone::announced(), [&](std::size_t number, const Record& ours) {
        query.forEachRecord(Section::Answers, [&](const Record& theirs) {
            if (theirs.sameAs(ours) && theirs.ttlSeconds >= ours.ttlSeconds / 2) {
                known.set(number);
            }
        });
    });
    return known;
}

Zone::Set Responder::multicastSince(Time since) const {
    Zone::Set recent;
    for (std::size_t number = 0; number < Zone::kSize; ++number) {
        recent[number] = mLastMulticast[number] > since;
    }
    return recent;
}

// Other hosts may answer for a shared record too, so each waits for a random time.
void Responder::schedule(const Zone::Set& answers, const Header& query, Time now) {
    if (answers.none()) {
        return;
    }
    Time due = now;
    if ((query.flags & Header::kTruncated) != 0) {
        due += randomDelay(kTruncatedQueryDelay.first, kTruncatedQueryDelay.second);
    } else if ((answers & Zone::shared()).any()) {
        due += randomDelay(kSharedAnswerDelay.first, kSharedAnswerDelay.second);
    }
    mPendingDue = mPending.any() ? std::min(mPendingDue, due) : due;
    mPending |= answers;
    mDefending |= query.authorities != 0;
}

void Responder::multicast(const Zone::Set& answers, Time now) {
    respond(answers, kGroup, Style::Normal);
    for (std::size_t number = 0; number < Zone::kSize; ++number) {
        if (answers[number]) {
            mLastMulticast[number] = now;
        }
    }
    mPending &= ~answers;
}

// Answers that do not fit go into a further message; additional records that do not fit are left out.
void Responder::respond(const Zone::Set& answers, Endpoint destination, Style style) {
    if (answers.none()) {
        return;
    }
    MessageWriter response(0, kResponseFlags);
    mZone.forEach(answers, [&](std::size_t /*number*/, Record record) {
        if (style == Style::Goodbye) {
            record.ttlSeconds = 0;
        }
        if (!response.add(&Header::answers, record)) {
            mSend(response.finish(), destination);
            response.clear();
            response.add(&Header::answers, record);
        }
    });
    if (style == Style::Normal) {
        mZone.forEach(Zone::additionalsFor(answers), [&](std::size_t /*number*/, const Record& record) {
            response.add(&Header::additionals, record);
        });
    }
    if (response.hasAnswers()) {
        mSend(response.finish(), destination);
    }
}

Responder::Time Responder::randomDelay(Time least, Time most) {
    return Time(std::uniform_int_distribution<Time::rep>(least.count(), most.count())(mRandom));
}

}  // namespace fieldbus::tl::tcpip::mdns
