// Decides whether a policy is genuine and authorised, from the roots of a key store and the bundle of a release.
//
// A certificate may issue a policy when it is a root; when its policy extension allows that policy and its issuer may
// issue the extension's; or when it holds a policy that allows it, which is itself genuine and authorised. The bundle
// is anybody's to write, so the search is bounded in depth and in work.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <vector>

#include "libzelt/store/storage.h"
#include "libzelt/trust/bundle.h"

namespace zelt {

class resolver {
public:
    /// The longest line of issuers, and of delegations, that is followed.
    static constexpr std::size_t max_depth = 8;

    /// The key store must outlive the resolver and stay unchanged meanwhile.
    explicit resolver(storage& store);
    ~resolver();
    resolver(const resolver&) = delete;
    resolver& operator=(const resolver&) = delete;

    /// Adds a bundle's certificates and policies. Raises for a malformed one, and for a root that is not the store's.
    void load(byte_view bundle, datetime::timestamp& created);
    void add(const credential_bundle& content);

    /// Raises when neither the bundle nor the key store has the certificate.
    [[nodiscard]] const certificate* get(const fingerprint& wanted);

    /// The certificate that signed `subject`, or null.
    [[nodiscard]] const certificate* get_issuer(const certificate* subject);

    /// The issuers of `subject`, nearest first, up to and including a root if the line reaches one.
    [[nodiscard]] std::vector<const certificate*> issuers_of(const certificate* subject);

    /// The policies that name `holder`: the key store's, then the bundle's. None has been checked.
    [[nodiscard]] std::vector<const policy*> policies_for(const fingerprint& holder);

    /// Whether `issuer` has the right to issue `wanted`.
    [[nodiscard]] bool has_policy(const policy& wanted, const certificate* issuer);

    /// Whether the policy is genuine and authorised, with the reason in `explanation`. Its window is left to the
    /// caller.
    [[nodiscard]] bool verify(const policy* claim, std::string& explanation);

    /// The name under which the key store holds the certificate, else its short name.
    [[nodiscard]] std::string name_of(const certificate& subject) const;

private:
    void add_certificate(const certificate& added);
    void add_policy(const policy& added);

    [[nodiscard]] const certificate* find_issuer(const certificate& subject);

    // The checks that take time, charged to the budget.
    [[nodiscard]] bool allows(const policy& held, const policy& wanted);
    [[nodiscard]] bool has_signed(const certificate& issuer, const certificate& subject);
    [[nodiscard]] bool has_signed(const certificate& signer, const policy& claim);

    [[nodiscard]] bool has_right_by_extension(const policy& wanted, const certificate& holder);
    [[nodiscard]] bool has_right_by_policy(const policy& wanted, const certificate& holder);
    // Whether a policy for `holder`, genuine or not, would allow `wanted`.
    [[nodiscard]] bool holds_policy_allowing(const certificate& holder, const policy& wanted);
    void add_trustee(const certificate& holder, const policy* authority);

    // The reason for refusing, or an empty text.
    [[nodiscard]] std::string objection_to(const policy& claim);
    [[nodiscard]] std::string objection_to_chain(const certificate& signer);
    void add_line_to_trustees(const certificate& signer, const std::vector<const certificate*>& issuers);
    [[nodiscard]] std::string objection_to_line(const certificate& signer,
                                                const std::vector<const certificate*>& issuers);

    [[nodiscard]] std::string holder_name(const policy& claim) const;
    /// "'holder' has policy permanently", what a verified policy grants.
    [[nodiscard]] std::string grant(const policy& claim) const;
    void spend(unsigned work);

    storage& m_store;
    std::map<fingerprint, certificate> m_certs;
    std::deque<policy> m_policies;
    std::set<fingerprint> m_policy_fps;
    /// A certificate that has been found to have a right, through `authority` or as a root or by its extension when
    /// that is null; or one that lies on a line of issuers that has been followed, with no right, until it gets one.
    struct trustee {
        const certificate* cert;
        const policy* authority;
    };
    std::map<fingerprint, trustee> m_trustees;
    std::map<fingerprint, const certificate*> m_issuers;
    std::set<fingerprint> m_sound_lines;    ///< Signers whose whole line of issuers has been verified.
    std::set<const policy*> m_established;  ///< The delegations that have been found genuine and authorised.
    std::vector<std::pair<const policy*, const certificate*>> m_open_questions;
    unsigned m_work_done = 0;
};

}  // namespace zelt
