# The picture maker (tools/) built for the build machine with its Qt, for the cross builds that draw their icons at build time.
include(ExternalProject)

# rozdily_host_picture_maker(TARGET [BUILD_ALWAYS]) adds TARGET, the picture maker's build, and sets in the
# caller's scope host_picture_maker (the program) and host_picture_maker_env (what it is run with).
function(rozdily_host_picture_maker target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BUILD_ALWAYS" "" "")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/picture-maker)
  set(always)
  if(arg_BUILD_ALWAYS)
    set(always BUILD_ALWAYS ON)
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    INSTALL_COMMAND ""
    ${always}
    BUILD_BYPRODUCTS ${dir}/picture-maker)
  # Qt makes $TMPDIR/runtime-<user>, and leaves it, for a program started without a runtime
  # directory: the picture maker gets a private one of the build tree's.
  set(runtime ${CMAKE_CURRENT_BINARY_DIR}/picture-maker-runtime)
  file(MAKE_DIRECTORY ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(host_picture_maker ${dir}/picture-maker PARENT_SCOPE)
  set(host_picture_maker_env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${runtime} PARENT_SCOPE)
endfunction()
