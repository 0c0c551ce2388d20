"""Every play of the real game on a desktop, written once against desktop.Desktop: each function
registered with @scenario runs on every backend that has what it needs."""

import os

from desktop import Failure, Setup, expect, scenario  # noqa: F401
