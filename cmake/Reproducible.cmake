# Makes the build reproducible: the same sources give the same executable and package, byte for byte,
# wherever they are checked out and whenever their files were last touched.

# The one date that stands in for every file time the build would otherwise record: Qt's resource
# compiler stores each embedded file's modification time. dpkg-buildpackage sets SOURCE_DATE_EPOCH
# (the changelog's date), and dates the package's files by it too; without it a fixed date serves,
# as nothing in the game reads these times.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ROZDILY_DEFAULT_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(ROZDILY_DEFAULT_SOURCE_DATE_EPOCH 1767225600) # 2026-01-01 00:00 UTC
endif()
set(ROZDILY_SOURCE_DATE_EPOCH ${ROZDILY_DEFAULT_SOURCE_DATE_EPOCH} CACHE STRING
    "Seconds since 1970 recorded as the time of every embedded file")
if(NOT ROZDILY_SOURCE_DATE_EPOCH MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "ROZDILY_SOURCE_DATE_EPOCH must be a positive whole number of seconds, "
                      "not '${ROZDILY_SOURCE_DATE_EPOCH}'")
endif()

# qt_add_resources runs rcc as a custom command; giving every custom command the date through its
# environment reaches each resource, also those added later, without touching the calls. rcc reads
# both variables, so both are set, lest one left in the caller's environment win. The launcher
# applies with the Ninja and Makefile generators.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
  "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ROZDILY_SOURCE_DATE_EPOCH} QT_RCC_SOURCE_DATE_OVERRIDE=${ROZDILY_SOURCE_DATE_EPOCH}")

# Debug information and __FILE__ name the source and build trees relative to themselves, not by
# where they happen to lie. The build tree comes last so that it wins when it lies inside the sources.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# A PE header carries the time of the link unless told not to.
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
