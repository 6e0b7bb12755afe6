#include "libzelt/trust/resolver.h"

#include <algorithm>
#include <gsl/util>

#include "cc/text.h"
#include "libzelt/core/error.h"
#include "libzelt/core/text.h"
#include "libzelt/pki/certificate_chain.h"

namespace zelt {
namespace {

// A genuine release needs a few signature checks; the deepest delegations that are followed need about 18. The budget
// ends the evaluation of a crafted one within about a second of board time: a unit is about 0.7 ms, which a P-256
// check takes 64 of. A P-384 check takes twice that; an RSA check of a key within the bounds that certificates are
// held to takes less than a P-256 check, and is charged as one.
constexpr unsigned work_per_step = 1;
constexpr unsigned work_per_signature = 64;
constexpr unsigned work_per_p384_signature = 128;
constexpr unsigned work_budget = 25 * work_per_signature;
constexpr unsigned comparisons_per_step = 32768;
constexpr std::size_t p256_bits = 256;

unsigned work_of_check_by(const certificate& signer) {
    const mbedtls_pk_context& key = signer.crt()->pk;
    const bool wider_curve = mbedtls_pk_can_do(&key, MBEDTLS_PK_ECDSA) != 0 && mbedtls_pk_get_bitlen(&key) > p256_bits;
    return wider_curve ? work_per_p384_signature : work_per_signature;
}

std::string describe(const policy& claim) {
    const std::string window = claim.not_before == 0 && claim.not_after == datetime::no_expiry
                                   ? "always"
                                   : fmt("from %s to %s", datetime::to_string(claim.not_before).c_str(),
                                         datetime::to_string(claim.not_after).c_str());
    return fmt("%s:%s(%lu) to <%s> for %s by <%s>", kind_name(claim.kind), claim.name.c_str(),
               static_cast<unsigned long>(claim.value), claim.holder.short_hex().c_str(), window.c_str(),
               claim.signer.short_hex().c_str());
}

std::string window_phrase(const policy& claim) {
    const datetime::timestamp now = datetime::now();
    if (now < claim.not_before) {
        return fmt("starting %s", datetime::to_string(claim.not_before).c_str());
    }
    if (now > claim.not_after) {
        return fmt("expired %s", datetime::to_string(claim.not_after).c_str());
    }
    return claim.not_after == datetime::no_expiry ? "permanently"
                                                  : fmt("until %s", datetime::to_string(claim.not_after).c_str());
}

}  // namespace

resolver::resolver(storage& store) : m_store(store) {
    ZELT_DETAIL("Resolver created");
    m_store.lock_cache(true);
    for (const certificate* root : m_store.filter(storage::roots)) {
        ZELT_DETAIL("Load root certificate %s: '%s'", root->fp.short_hex().c_str(), root->short_name().c_str());
        m_certs.emplace(root->fp, *root);
    }
}

resolver::~resolver() {
    m_store.lock_cache(false);
    ZELT_DETAIL("Resolver erased");
}

void resolver::load(byte_view bundle, datetime::timestamp& created) {
    const credential_bundle content = credential_bundle::decode(bundle);
    created = content.created;
    add(content);
}

void resolver::add(const credential_bundle& content) {
    for (const certificate& added : content.certificates) {
        add_certificate(added);
    }
    for (const policy& added : content.policies) {
        add_policy(added);
    }
}

// The one gate for roots. A certificate reaches the resolver from the store or from a bundle, and the store's roots are
// all loaded first, so refusing any other root here leaves none but the store's for a line of issuers or of delegations
// to end at. (In the enforced mode, a store that is not bound to the board gives no roots at all.)
void resolver::add_certificate(const certificate& added) {
    ZELT_DETAIL("%s", added.short_name().c_str());
    if (added.is_root() && !m_certs.contains(added.fp)) {
        ZELT_RAISE("Credentials cannot include a root certificate (%s)", cc::peerText(added.short_name()).c_str());
    }
    m_certs.emplace(added.fp, added);
}

void resolver::add_policy(const policy& added) {
    if (m_policy_fps.insert(fingerprint::from_storable(added)).second) {
        m_policies.push_back(added);
        ZELT_DETAIL("Added %s", added.full_name().c_str());
    } else {
        ZELT_DETAIL("Filtered duplicate policy %s", added.full_name().c_str());
    }
}

const certificate* resolver::get(const fingerprint& wanted) {
    if (const auto known = m_certs.find(wanted); known != m_certs.end()) {
        return &known->second;
    }
    const int position = m_store.find(wanted);
    if (position == storage::not_found) {
        ZELT_RAISE("Cannot find certificate '%s'", wanted.hex().c_str());
    }
    return m_store.int_item<certificate>(position);
}

const certificate* resolver::get_issuer(const certificate* subject) {
    if (const auto known = m_issuers.find(subject->fp); known != m_issuers.end()) {
        return known->second;
    }
    ZELT_DETAIL("Get issuer of '%s'", subject->short_name().c_str());
    const certificate* issuer = find_issuer(*subject);
    if (issuer != nullptr) {
        m_issuers.emplace(subject->fp, issuer);
    }
    return issuer;
}

const certificate* resolver::find_issuer(const certificate& subject) {
    spend(work_per_step);
    const std::string name = subject.issuer_name();
    for (const auto& [fp, candidate] : m_certs) {
        if (candidate.subject_name() == name && has_signed(candidate, subject)) {
            return &candidate;
        }
    }
    const int position = m_store.find_subject(name);
    if (position == storage::not_found) {
        ZELT_DETAIL("issuer '%s' not found", name.c_str());
        return nullptr;
    }
    const certificate* stored = m_store.int_item<certificate>(position);
    if (!has_signed(*stored, subject)) {
        ZELT_DETAIL("Issuer '%s' found but verification fails?", name.c_str());
        return nullptr;
    }
    return stored;
}

std::vector<const certificate*> resolver::issuers_of(const certificate* subject) {
    // A line that turns back on itself is cut by its length, and ends as it would anyway: not at a root.
    std::vector<const certificate*> line;
    while (!subject->is_root() && line.size() < max_depth) {
        subject = get_issuer(subject);
        if (subject == nullptr) {
            break;
        }
        line.push_back(subject);
    }
    return line;
}

std::vector<const policy*> resolver::policies_for(const fingerprint& holder) {
    std::vector<const policy*> found = m_store.policies();
    for (const policy& bundled : m_policies) {
        found.push_back(&bundled);
    }
    std::erase_if(found, [&](const policy* candidate) { return candidate->holder != holder; });
    return found;
}

bool resolver::has_signed(const certificate& issuer, const certificate& subject) {
    spend(work_of_check_by(issuer));
    return issuer.has_signed(subject);
}

bool resolver::has_signed(const certificate& signer, const policy& claim) {
    spend(work_of_check_by(signer));
    return signer.verify(claim.body, claim.signature);
}

bool resolver::allows(const policy& held, const policy& wanted) {
    spend(length_of(held.name) * length_of(wanted.name) / comparisons_per_step);
    return held.allows(wanted);
}

bool resolver::has_policy(const policy& wanted, const certificate* issuer) {
    if (issuer == nullptr) {
        ZELT_RAISE("Cannot evaluate non-existent certificate");
    }
    ZELT_DETAIL("Testing if cert '%s' has policy %s", issuer->short_name().c_str(), wanted.full_name().c_str());
    // Every root that the resolver can reach is one of the store's (see `add_certificate`).
    if (issuer->is_root()) {
        ZELT_DETAIL("Yes it does, it is root");
        add_trustee(*issuer, nullptr);
        return true;
    }
    const std::pair question(&wanted, issuer);
    if (m_open_questions.size() >= max_depth || std::ranges::count(m_open_questions, question) != 0) {
        return false;
    }
    spend(work_per_step);
    m_open_questions.push_back(question);
    const auto answered = gsl::finally([this] { m_open_questions.pop_back(); });
    return issuer->has_ext() ? has_right_by_extension(wanted, *issuer) : has_right_by_policy(wanted, *issuer);
}

bool resolver::has_right_by_extension(const policy& wanted, const certificate& holder) {
    const policy& granted = *holder.pol;
    ZELT_DETAIL("'%s' has extension policy %s", holder.short_name().c_str(), granted.full_name().c_str());
    if (!allows(granted, wanted)) {
        ZELT_DETAIL("Not added as a trustee, unsuited extension policy '%s'", holder.short_name().c_str());
        return false;
    }
    const certificate* issuer = get_issuer(&holder);
    if (issuer == nullptr) {
        ZELT_NOTICE("Unknown issuer '%s'", holder.issuer_name().c_str());
        return false;
    }
    if (!has_policy(granted, issuer)) {
        ZELT_NOTICE("Parent '%s' does not have policy %s", holder.issuer_name().c_str(), granted.full_name().c_str());
        return false;
    }
    add_trustee(holder, nullptr);
    return true;
}

bool resolver::has_right_by_policy(const policy& wanted, const certificate& holder) {
    for (const policy* candidate : policies_for(holder.fp)) {
        static_cast<void>(get(candidate->signer));  // An unknown signer is an error, whether or not the policy counts.
        if (!allows(*candidate, wanted)) {
            continue;
        }
        if (m_established.contains(candidate)) {
            ZELT_DETAIL("Yes, this was computed earlier");
        } else if (const std::string objection = objection_to(*candidate); !objection.empty()) {
            ZELT_DETAIL("%s is %s", objection.c_str(), "NOT trusted");
            continue;
        } else {
            ZELT_DETAIL("%s is %s", grant(*candidate).c_str(), "trusted");
        }
        m_established.insert(candidate);
        if (get_issuer(&holder) == nullptr) {
            ZELT_RAISE("Cannot get issuer '%s' of policy signer certificate '%s'", holder.issuer_name().c_str(),
                       holder.subject_name().c_str());
        }
        add_trustee(holder, candidate);
        return true;
    }
    return false;
}

bool resolver::holds_policy_allowing(const certificate& holder, const policy& wanted) {
    const std::vector<const policy*> held = policies_for(holder.fp);
    return std::ranges::any_of(held, [&](const policy* candidate) { return allows(*candidate, wanted); });
}

void resolver::add_trustee(const certificate& holder, const policy* authority) {
    if (const auto known = m_trustees.find(holder.fp); known != m_trustees.end()) {
        // Found on a line of issuers first, the certificate now has a right of its own.
        if (authority != nullptr && known->second.authority == nullptr) {
            ZELT_DETAIL("Add policy to '%s'", known->second.cert->short_name().c_str());
            known->second.authority = authority;
        }
        return;
    }
    m_trustees.emplace(holder.fp, trustee{&holder, authority});
    if (holder.is_root()) {
        ZELT_DETAIL("Add root certificate '%s' as %s to trustees", holder.short_name().c_str(),
                    name_of(holder).c_str());
    } else if (authority == nullptr) {
        ZELT_DETAIL("Add to trustees certificate '%s' as %s with extension policy %s and issuer %s",
                    holder.short_name().c_str(), name_of(holder).c_str(), holder.pol->full_name().c_str(),
                    m_issuers.at(holder.fp)->short_name().c_str());
    } else {
        ZELT_DETAIL("Add to trustees certificate '%s' as '%s' with policy '%s' and issuer '%s'",
                    holder.short_name().c_str(), name_of(holder).c_str(), authority->full_name().c_str(),
                    m_issuers.at(holder.fp)->short_name().c_str());
    }
}

bool resolver::verify(const policy* claim, std::string& explanation) {
    if (claim == nullptr) {
        explanation = "invalid parameter";
        return false;
    }
    try {
        explanation = objection_to(*claim);
    } catch (const error& failure) {
        explanation = failure.what();
    }
    if (!explanation.empty()) {
        return false;
    }
    ZELT_DETAIL("Policy verified");
    explanation = grant(*claim);
    return true;
}

std::string resolver::grant(const policy& claim) const {
    return fmt("'%s' has %s %s", holder_name(claim).c_str(), claim.full_name().c_str(), window_phrase(claim).c_str());
}

// The policy in question and every policy that it rests on pass through here.
std::string resolver::objection_to(const policy& claim) {
    ZELT_DETAIL("Verify '%s'", describe(claim).c_str());
    const certificate& signer = *get(claim.signer);
    if (!has_signed(signer, claim)) {
        return fmt("Invalid signature by '%s'", signer.short_name().c_str());
    }
    ZELT_DETAIL("Verified signature of policy '%s' by '%s'", claim.full_name().c_str(), signer.short_name().c_str());
    if (!has_policy(claim, &signer)) {
        // A signer that holds a policy that would allow the claim has been refused the authority that it rests on.
        if (!signer.has_ext() && holds_policy_allowing(signer, claim)) {
            return fmt("'%s' is not authorized to delegate policy %s", signer.short_name().c_str(),
                       claim.full_name().c_str());
        }
        return fmt("'%s' is not authorized to issue policy %s", signer.short_name().c_str(), claim.full_name().c_str());
    }
    if (signer.has_ext()) {
        ZELT_DETAIL("'%s' has %s by extension", signer.short_name().c_str(), signer.pol->full_name().c_str());
    }
    return objection_to_chain(signer);
}

std::string resolver::objection_to_chain(const certificate& signer) {
    const std::vector<const certificate*> issuers = issuers_of(&signer);
    add_line_to_trustees(signer, issuers);
    const certificate& top = issuers.empty() ? signer : *issuers.back();
    if (!top.is_root()) {
        return fmt("Could not verify certificate '%s'", top.short_name().c_str());
    }
    ZELT_DETAIL("Reached root '%s'", top.short_name().c_str());
    // Reached, a root is one of the store's (see `add_certificate`).
    ZELT_DETAIL("'%s' is trusted root", top.short_name().c_str());
    return objection_to_line(signer, issuers);
}

// Each certificate of the line below its top that has no record yet gets one, with its issuer and no right.
void resolver::add_line_to_trustees(const certificate& signer, const std::vector<const certificate*>& issuers) {
    const certificate* below = &signer;
    for (const certificate* issuer : issuers) {
        if (m_trustees.emplace(below->fp, trustee{below, nullptr}).second) {
            ZELT_DETAIL("Add to trustees certificate '%s' as %s and issuer '%s'", below->short_name().c_str(),
                        name_of(*below).c_str(), issuer->short_name().c_str());
        }
        below = issuer;
    }
}

// Each link of the line has been checked on its own. The line as a whole must keep each issuer's limits as well (the
// length of the path below it, its being an authority at all), as the line of a release's signer does: so it goes
// to the TLS library whole, with the root at its top as the anchor.
std::string resolver::objection_to_line(const certificate& signer, const std::vector<const certificate*>& issuers) {
    if (issuers.empty() || m_sound_lines.contains(signer.fp)) {
        return {};
    }
    certificate_chain line;
    line.append(signer);
    for (const certificate* issuer : issuers) {
        line.append(*issuer);
    }
    certificate_chain anchor;
    anchor.append(*issuers.back());
    if (const chain_verdict verdict = verify_chain(line.get(), anchor.get()); !verdict.valid()) {
        return fmt("'%s': invalid certificate chain (%s)", signer.short_name().c_str(), verdict.reason().c_str());
    }
    m_sound_lines.insert(signer.fp);
    return {};
}

std::string resolver::name_of(const certificate& subject) const {
    const int position = m_store.find(subject.fp);
    return position != storage::not_found ? m_store.names().at(position) : subject.short_name();
}

std::string resolver::holder_name(const policy& claim) const {
    if (const auto known = m_certs.find(claim.holder); known != m_certs.end()) {
        return known->second.short_name();
    }
    const auto known = m_trustees.find(claim.holder);
    return known != m_trustees.end() ? known->second.cert->short_name() : claim.holder.short_hex();
}

void resolver::spend(unsigned work) {
    m_work_done += work;
    if (m_work_done > work_budget) {
        ZELT_RAISE("Credentials are too complex to evaluate");
    }
}

}  // namespace zelt
