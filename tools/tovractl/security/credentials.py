"""Signed policies, and the bundle in which a release carries them (docs/release-format.md)."""
import enum
import time

from tovractl import schemas
from tovractl.security.streams import compress

BUNDLE_MAGIC = bytes.fromhex("883701010101010501")
CERTIFICATE_ITEM = 1
POLICY_ITEM = 2
NO_EXPIRY = 7289654400000
SYSTEM_FIRMWARE = "OSTREL.FIRMWARE.RELEASE.SYSTEM"


class Kind(enum.IntEnum):
    TRUST = 0
    CRED = 2
    GROUP = 3


def policy(signer, holder, kind, name, not_before=0, not_after=NO_EXPIRY):
    """The binary form. A board's clock starts in February 2020 at every boot: a later `not_before` never comes."""
    schema = schemas.load("libzelt/pki/policy.fbs")
    terms = {"kind": kind, "name": name, "notBefore": not_before, "notAfter": not_after, "value": 1}
    body = schemas.pack(schemas.table(schema.policy_bodyT, holder=holder.fingerprint, **terms))
    envelope = schemas.table(schema.policy_envelopeT, body=body, signer=signer.fingerprint, signature=signer.sign(body))
    return schemas.pack(envelope)


def bundle(certificates=(), policies=()):
    """From the binary forms of both."""
    schema = schemas.load("libzelt/trust/bundle.fbs")
    entries = [(CERTIFICATE_ITEM, data) for data in certificates] + [(POLICY_ITEM, data) for data in policies]
    items = [schemas.table(schema.bundle_itemT, type=kind, data=data) for kind, data in entries]
    content = schemas.table(schema.bundleT, created=time.time_ns() // 1_000_000, items=items)
    return BUNDLE_MAGIC + compress(schemas.pack(content))
