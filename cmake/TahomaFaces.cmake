# Embeds the Tahoma-metric faces of Debian's fonts-wine, which reproduce the widths the layouts were made with.
option(ROZDILY_ALLOW_FALLBACK_FONT "Build without the Tahoma faces of fonts-wine, with a sans-serif face" OFF)
# The faces are files of the build machine, also when the program is cross-built for another system.
find_file(ROZDILY_TAHOMA_REGULAR tahoma.ttf PATHS /usr/share/wine/fonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(ROZDILY_TAHOMA_BOLD tahomabd.ttf PATHS /usr/share/wine/fonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(EXISTS "${ROZDILY_TAHOMA_REGULAR}" AND EXISTS "${ROZDILY_TAHOMA_BOLD}")
  set_source_files_properties(${ROZDILY_TAHOMA_REGULAR} PROPERTIES QT_RESOURCE_ALIAS tahoma.ttf)
  set_source_files_properties(${ROZDILY_TAHOMA_BOLD} PROPERTIES QT_RESOURCE_ALIAS tahomabd.ttf)
  # Uncompressed: Qt and FreeType read the faces straight from the executable's memory, uncopied.
  qt_add_resources(rozdily_game "fonts" PREFIX /fonts OPTIONS --no-compress
                   FILES ${ROZDILY_TAHOMA_REGULAR} ${ROZDILY_TAHOMA_BOLD})
  message(STATUS "Embedding Tahoma from ${ROZDILY_TAHOMA_REGULAR} and ${ROZDILY_TAHOMA_BOLD}")
elseif(ROZDILY_ALLOW_FALLBACK_FONT)
  message(WARNING
    "Tahoma from Debian's fonts-wine was not found in /usr/share/wine/fonts; as "
    "ROZDILY_ALLOW_FALLBACK_FONT asks, the game is built without it and falls back to a sans-serif "
    "face, so the instruction texts will not have their designed widths.")
else()
  message(FATAL_ERROR
    "Tahoma from Debian's fonts-wine was not found in /usr/share/wine/fonts: the game's texts are "
    "laid out for its widths. Install it (apt-get install fonts-wine), or configure with "
    "-DROZDILY_ALLOW_FALLBACK_FONT=ON to build with a sans-serif face and the texts out of their places.")
endif()
