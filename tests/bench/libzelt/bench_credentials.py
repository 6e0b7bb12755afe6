"""How long a bundle can hold a start: a genuine release behind as many claims of trust by one certificate of the
bundle as the budget lets through, each of which costs the board a check with that certificate's key, from "Trying to
boot" to the handoff or the refusal."""
import tempfile

from support.standard_cases import heavy_bundle
from tovractl.paths import built
from tovractl.security import verification
from tovractl.security.secrets_folder import Secrets

BEGIN = "Trying to boot"
START, REFUSAL = "handoff to", "Starting fallback mode"
KEYS = {
    "P-256": ("P-256", None),
    "P-384": ("P-384", None),
    "RSA 2048": ("RSA-2048", None),
    "RSA 4096": ("RSA-4096", None),
    # The largest key and exponent that the board takes, every bit of the exponent set.
    "RSA 4096, exponent 2^32-1": ("RSA-4096", 0xFFFFFFFF),
}
# As many as the budget allowed a P-256 key before it was charged in time.
HEAVY_CLAIMS = 95


def seconds_to(new_board, release, end) -> float:
    """On a new board: each start counts down the boot counter of the last."""
    board = new_board("--security", "enforced")
    board.install(release)
    run = board.run(until=end)
    return run.time_of(end) - run.time_of(BEGIN)


def most_claims(secrets, firmware, key) -> int:
    """The most that start, by the tools' check, which charges as the board does."""
    claims = 0
    while True:
        folder = heavy_bundle(claims + 1, key=key)(secrets, firmware).write(tempfile.mkdtemp())
        try:
            verification.check(folder, secrets.root_certificate)
        except verification.Refused as refusal:
            assert "too complex" in str(refusal)
            return claims
        claims += 1


def test_the_time_that_a_bundle_can_hold_a_start(new_board, record):
    secrets, firmware = Secrets(), built("images/hello.bin").read_bytes()
    plain = seconds_to(new_board, heavy_bundle(0, key=KEYS["P-256"])(secrets, firmware), START)
    delays = {}
    for name, key in KEYS.items():
        claims = most_claims(secrets, firmware, key)
        held = seconds_to(new_board, heavy_bundle(claims, key=key)(secrets, firmware), START)
        refused = seconds_to(new_board, heavy_bundle(claims + 1, key=key)(secrets, firmware), REFUSAL)
        delays[name] = (claims, held - plain, refused - plain)
    # The board refuses the certificate of the heavy key as it reads the bundle.
    heavy = seconds_to(new_board, heavy_bundle(HEAVY_CLAIMS)(secrets, firmware), REFUSAL)
    remark = "\n".join(
        [
            f"{plain:.3f} s to the handoff without claims; by the key of the claims' certificate, beyond that:",
            *(f"{held:7.3f} s to start with {claims}, {refused:.3f} s to refuse {claims + 1}  {name}"
              for name, (claims, held, refused) in delays.items()),
            f"{heavy:7.3f} s to the refusal with {HEAVY_CLAIMS} claims by a key of 3840 bits and an exponent of 3839",
        ]
    )
    worst = max(max(held, refused) for _, held, refused in delays.values())
    record("bundle_delay", worst, target=1.0, unit="s", remark=remark)
