#!/usr/bin/env python3
"""Plays one scenario on one desktop: run.py --backend x11 --executable ... next (see runner.py)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runner  # noqa: E402

if __name__ == "__main__":
    sys.exit(runner.main())
