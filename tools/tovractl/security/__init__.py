"""Keys, certificates, releases and key stores, written from the formats in docs/."""
