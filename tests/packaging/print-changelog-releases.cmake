# Prints what the build takes from a changelog: the newest version, then the metainfo's releases.
# Usage: cmake -DCHANGELOG=FILE -P print-changelog-releases.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/Changelog.cmake)
rozdily_read_changelog("${CHANGELOG}" version releases)
message("version ${version}")
message("${releases}")
