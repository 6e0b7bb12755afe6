"""What a bad link does to frames. A fault is a function from a frame, and whether it travels to a board, to the list
of frames that arrive in its place."""
import random
from dataclasses import replace

from tovractl.hsbus import management
from tovractl.hsbus.frame import Frame


def faultless(frame: Frame, to_board: bool) -> list[Frame]:
    return [frame]


class Noise:
    """Loses, repeats and corrupts those shares of the frames. Management frames are never corrupted: they have no
    checksum of their own, and rely on the link's."""

    def __init__(self, seed: int, loss=0.0, duplication=0.0, corruption=0.0):
        self._random = random.Random(seed)
        self.loss, self.duplication, self.corruption = loss, duplication, corruption

    def __call__(self, frame: Frame, to_board: bool) -> list[Frame]:
        if self._strikes(self.loss):
            return []
        if frame.protocol not in management.PROTOCOLS and frame.payload and self._strikes(self.corruption):
            payload = bytearray(frame.payload)
            payload[self._random.randrange(len(payload))] ^= 1 << self._random.randrange(8)
            frame = replace(frame, payload=bytes(payload))
        return [frame, frame] if self._strikes(self.duplication) else [frame]

    def _strikes(self, share: float) -> bool:
        return self._random.random() < share
