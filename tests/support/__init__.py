"""What the pytest files share."""
import os

# True under `make soak`, where a sweep tries every case in place of a seeded sample.
SOAKING = "TOVRA_SOAK" in os.environ

# The boot counter of a board whose attempts have run out (docs/boot-counter.md): its next start waits for an update.
NO_ATTEMPTS_LEFT = b"0 0 3864"
