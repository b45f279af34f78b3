"""The Kestra stand-in service."""
