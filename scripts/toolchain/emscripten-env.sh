# The environment Debian's emscripten needs where the node or python3 first on PATH is not Debian's; sourced by the web recipe and by make-web.
# shellcheck shell=bash
# emscripten's tools load acorn and their other modules from Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emscripten 3.1.6's runtime fails under node's built-in fetch (node 18 and later: "Failed to parse
# URL"), and with it CMake's checks that run a program in node ("Cannot determine word size").
export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"
# Debian's emcc and em++ run their Python scripts with this interpreter (python3 from PATH otherwise).
export EMSDK_PYTHON=/usr/bin/python3
