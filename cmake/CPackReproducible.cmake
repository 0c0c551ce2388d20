# Read by cpack before it packs: dates the package's files by the build's date unless the caller set one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND DEFINED CPACK_ROZDILY_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ROZDILY_SOURCE_DATE_EPOCH})
endif()
