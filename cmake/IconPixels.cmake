# The build step that turns the application icon into the plain pixels the program sets, read from
# MAINICON.ico by Qt at build time (tools/icon-pixels/). Included from pictures/, whose folders it uses.
if(CMAKE_CROSSCOMPILING)
  # The program built here for another system cannot run here: the tool is built apart, for the
  # build machine and with its Qt, which reads the icon into the same pixels.
  include(ExternalProject)
  set(host_tools ${CMAKE_CURRENT_BINARY_DIR}/host)
  ExternalProject_Add(rozdily_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/icon-pixels
    BINARY_DIR ${host_tools}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_tools}/rozdily_icon_pixels)
  set(icon_pixels_tool ${host_tools}/rozdily_icon_pixels)
  set(icon_pixels_depends rozdily_host_tools ${icon_pixels_tool})
else()
  qt_add_executable(rozdily_icon_pixels ${PROJECT_SOURCE_DIR}/tools/icon-pixels/icon-pixels.cpp)
  target_link_libraries(rozdily_icon_pixels PRIVATE Qt6::Gui)
  set(icon_pixels_tool $<TARGET_FILE:rozdily_icon_pixels>)
  set(icon_pixels_depends rozdily_icon_pixels)
endif()
set(ROZDILY_ICON_PIXELS ${CMAKE_CURRENT_BINARY_DIR}/MAINICON.pixels)
add_custom_command(OUTPUT ${ROZDILY_ICON_PIXELS}
  # A sanitizer build's tool must not fail the build over Qt's own leaks at exit.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${icon_pixels_tool}
          ${CMAKE_CURRENT_SOURCE_DIR}/MAINICON.ico ${ROZDILY_ICON_PIXELS}
  DEPENDS ${icon_pixels_depends} MAINICON.ico VERBATIM)
set_source_files_properties(${ROZDILY_ICON_PIXELS} PROPERTIES QT_RESOURCE_ALIAS MAINICON.pixels)
qt_add_resources(rozdily_game "icon" PREFIX /pictures OPTIONS --no-compress FILES ${ROZDILY_ICON_PIXELS})
