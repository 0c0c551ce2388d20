#!/usr/bin/env python3
"""Plays one scenario on one desktop: run.py --backend x11 --executable ... next (see desktop.py)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

if __name__ == "__main__":
    sys.exit(desktop.main())
