"""What the pytest files share."""
import os

# True under `make soak`, where a sweep tries every case in place of a seeded sample.
SOAKING = "TOVRA_SOAK" in os.environ
