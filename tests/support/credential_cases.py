"""Ways to claim the credential for system firmware. Each case takes the root, and gives the signer with the
certificates and policies of its bundle.
"""
from cryptography.hazmat.primitives.asymmetric import rsa

from tovractl.security.certificates import Identity, new_key
from tovractl.security.credentials import SYSTEM_FIRMWARE, Kind, policy

YEAR_2019 = 1546300800000
YEAR_2021 = 1609459200000
# The instant at which a board's clock starts with every boot, 2020-02-11T07:21:27.517Z, and at which it judges windows.
CLOCK_START = 1581405687517

GRANTED = {}
REFUSED = {}
# Refused by the bound on the work of evaluating a bundle (docs/security.md), by the board and by the tools.
TOO_COSTLY = {}


def granted(case):
    GRANTED[case.__name__] = case
    return case


def refused(case):
    REFUSED[case.__name__] = case
    return case


def too_costly(case):
    TOO_COSTLY[case.__name__] = case
    return case


def credential(issuer, signer, **window):
    return policy(issuer, signer, Kind.CRED, SYSTEM_FIRMWARE, **window)


def trust(issuer, holder, pattern="OSTREL.*"):
    return policy(issuer, holder, Kind.TRUST, pattern)


def impostor(identity):
    """Signs in that name, with another key."""
    return Identity(identity.certificate, new_key())


def through(authority, *delegations, above=()):
    signer = authority.issue("signer")
    return signer, [*above, authority], [*delegations, credential(authority, signer)]


@granted
def delegation_by_policy(root):
    vendor = root.issue("vendor", authority=True)
    team = vendor.issue("team", authority=True)
    return through(team, trust(root, vendor), trust(vendor, team, "OSTREL.FIRMWARE.*"), above=[vendor])


@granted
def credentials_from_an_authority_and_from_its_issuer(root):
    """The first credential's line of issuers passes the authority's issuer, which has no right of its own until the
    second credential, which it signed, is evaluated."""
    issuer = root.issue("ca", authority=True)
    vendor = issuer.issue("vendor", authority=True)
    signer, certificates, policies = through(vendor, trust(root, vendor), above=[issuer])
    return signer, certificates, [*policies, trust(root, issuer), credential(issuer, signer)]


@granted
def delegation_by_extension(root):
    vendor = root.issue("vendor", authority=True, trust="OSTREL.*")
    return through(vendor.issue("team", authority=True, trust="OSTREL.FIRMWARE.*"), above=[vendor])


@granted
def extension_behind_a_policy(root):
    vendor = root.issue("vendor", authority=True)
    return through(vendor.issue("team", authority=True, trust="OSTREL.F*"), trust(root, vendor), above=[vendor])


def delegated_in_turn(root, depth):
    """Each of `depth` vendors passes the right on to the next, and the last one grants the credential."""
    vendors = [root.issue(f"vendor {number}", authority=True) for number in range(depth)]
    trusts = [trust(root, vendors[0]), *(trust(giver, taker) for giver, taker in zip(vendors, vendors[1:]))]
    return through(vendors[-1], *trusts, above=vendors[:-1])


@granted
def delegations_as_deep_as_allowed(root):
    return delegated_in_turn(root, 8)


def genuine_policy_behind_forged_ones(root, forged):
    """Each forged policy costs the resolver a signature check; with the signer's line of issuers and the genuine
    policies, 20 of them cost 1539 units of work, just within the budget of 1600."""
    vendor = root.issue("vendor", authority=True)
    return through(vendor, *(trust(impostor(root), vendor) for _ in range(forged)), trust(root, vendor))


@granted
def genuine_policy_behind_as_many_forged_ones_as_the_budget_allows(root):
    return genuine_policy_behind_forged_ones(root, 20)


@too_costly
def genuine_policy_behind_one_forged_one_more_than_the_budget_allows(root):
    return genuine_policy_behind_forged_ones(root, 21)


@granted
def genuine_policy_behind_a_forged_one(root):
    vendor = root.issue("vendor", authority=True)
    return through(vendor, trust(impostor(root), vendor, "*"), trust(root, vendor))


@granted
def rsa_signer_with_the_test_credential_in_lower_case(root):
    signer = root.issue("signer", key=rsa.generate_private_key(65537, 2048))
    granting = policy(root, signer, Kind.CRED, "ostrel.firmware.test.system")
    return signer, [root], [granting, granting]


@refused
def forged_credential(root):
    signer = root.issue("signer")
    return signer, [], [credential(impostor(root), signer)]


@refused
def forged_delegation(root):
    vendor = root.issue("vendor", authority=True)
    return through(vendor, trust(impostor(root), vendor))


@refused
def forged_delegation_beside_a_genuine_one(root):
    vendor = root.issue("vendor", authority=True)
    signer = vendor.issue("signer")
    harmless = [trust(root, vendor, "PLUGIN.*"), policy(vendor, signer, Kind.CRED, "PLUGIN.A")]
    return signer, [vendor], [*harmless, trust(impostor(root), vendor), credential(vendor, signer)]


@refused
def forged_delegation_behind_an_extension(root):
    vendor = root.issue("vendor", authority=True)
    team = vendor.issue("team", authority=True, trust="OSTREL.*")
    return through(team, trust(impostor(root), vendor), above=[vendor])


@refused
def delegations_deeper_than_allowed(root):
    return delegated_in_turn(root, 9)


@refused
def extension_under_a_forged_issuer(root):
    """The team's certificate names the root as its issuer, but another key signed it."""
    return through(impostor(root).issue("team", authority=True, trust="OSTREL.*"))


@refused
def extension_wider_than_its_issuers(root):
    vendor = root.issue("vendor", authority=True, trust="PLUGIN.*")
    return through(vendor.issue("team", authority=True, trust="*"), above=[vendor])


@refused
def extension_issued_by_a_second_certificate_in_a_pem_item(root):
    vendor = root.issue("vendor", authority=True, trust="*")
    namesake = Identity.self_signed("x").issue("vendor", authority=True, trust="*")
    team = namesake.issue("team", authority=True, trust="*")
    signer = root.issue("signer")

    class BothInOne:
        der = vendor.pem + namesake.pem + b"\0"

    return signer, [BothInOne, team], [credential(team, signer)]


@refused
def credential_passed_on_by_its_holder(root):
    holder = root.issue("holder", authority=True)
    return through(holder, credential(root, holder))


@refused
def trust_in_place_of_a_credential(root):
    """A trust policy of the very name lets its holder pass the right on; it is not the right itself."""
    signer = root.issue("signer")
    return signer, [], [trust(root, signer, SYSTEM_FIRMWARE)]


@refused
def credential_of_another_signer(root):
    return root.issue("signer"), [], [credential(root, root.issue("other"))]


@refused
def credential_not_yet_valid(root):
    signer = root.issue("signer")
    return signer, [], [credential(root, signer, not_before=YEAR_2021)]


@granted
def credential_that_ends_as_the_clock_starts(root):
    signer = root.issue("signer")
    return signer, [], [credential(root, signer, not_after=CLOCK_START)]


@refused
def credential_that_starts_a_second_after_the_clock(root):
    signer = root.issue("signer")
    return signer, [], [credential(root, signer, not_before=CLOCK_START + 1000)]


@refused
def credential_expired(root):
    signer = root.issue("signer")
    return signer, [], [credential(root, signer, not_after=YEAR_2019)]


@refused
def authorities_that_signed_each_other(root):
    first, second = Identity.self_signed("first"), Identity.self_signed("second")
    by_second = second.issue("first", authority=True, key=first.key)
    by_first = first.issue("second", authority=True, key=second.key)
    return through(by_second, trust(by_first, by_second), trust(by_second, by_first), above=[by_first])


@refused
def holder_whose_issuers_end_in_a_loop(root):
    """The root trusts the holder, but the holder's line of issuers never reaches a root."""
    first, second = Identity.self_signed("first"), Identity.self_signed("second")
    by_second = second.issue("first", authority=True, key=first.key)
    by_first = first.issue("second", authority=True, key=second.key)
    holder = by_second.issue("holder", authority=True)
    return through(holder, trust(root, holder), above=[by_second, by_first])


@refused
def holder_below_a_line_of_issuers_too_long(root):
    """Eight authorities between the root and the holder: with the root, one issuer more than is followed."""
    issuer = root
    line = []
    for number in range(8):
        issuer = issuer.issue(f"authority {number}", authority=True)
        line.append(issuer)
    holder = issuer.issue("holder", authority=True)
    return through(holder, trust(root, holder), above=line)


@refused
def authorities_that_all_delegate_to_each_other(root):
    ring = [root.issue(f"vendor {number}", authority=True) for number in range(10)]
    return through(ring[0], *(trust(giver, taker) for giver in ring for taker in ring), above=ring[1:])


@refused
def self_signed_signer(root):
    signer = Identity.self_signed("signer", authority=False)
    return signer, [signer], [credential(signer, signer)]


@refused
def root_brought_along(root):
    return through(Identity.self_signed("own root"))


@refused
def credential_from_a_root_brought_along(root):
    """The signer's line of issuers is sound; the credential comes from a root of the bundle's own."""
    own = Identity.self_signed("own root")
    signer = root.issue("signer")
    return signer, [own], [credential(own, signer)]


@refused
def path_longer_than_an_issuer_allows(root):
    vendor = root.issue("vendor", authority=True, path_length=0)
    team = vendor.issue("team", authority=True)
    signer = team.issue("signer")
    return signer, [vendor, team], [credential(root, signer)]


@refused
def delegate_below_a_path_length_of_0(root):
    """root -> CA1 (path length 0) -> CA2 -> delegate. The root trusts the delegate, which grants the credential: each
    link is sound, but the line breaks CA1's limit, as a signer's own line may not."""
    first = root.issue("CA1", authority=True, path_length=0)
    second = first.issue("CA2", authority=True)
    delegate = second.issue("delegate", authority=True)
    signer = root.issue("signer")
    return signer, [first, second, delegate], [trust(root, delegate), credential(delegate, signer)]
