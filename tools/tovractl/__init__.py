"""The tools around a Tovra board. They are written from the formats and protocols, and share no code with the firmware."""
