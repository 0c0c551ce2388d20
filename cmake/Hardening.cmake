# The hardening build flags of every target of the game, so that a build from source is hardened as
# Debian hardens its packages. The Debian package (debian/rules) gets dpkg-buildflags' flags first;
# these repeat them, and add the stack-clash and CET protection that Debian 12's dpkg-buildflags
# does not give. Its build type, None, leaves _FORTIFY_SOURCE to dpkg-buildflags alone.
#
# What each guards against: a stack protector on functions with arrays or address-taken locals;
# the checked variants of memcpy, sprintf and friends where the compiler knows the buffer size
# (_FORTIFY_SOURCE, which works only on optimised code); stack probes so that a large frame
# cannot jump over the guard page (stack clash); Intel CET marks on branches and returns; a
# position-independent executable; and relocations that are read-only after start-up (full RELRO:
# -z relro with -z now, which resolves every symbol before main).
#
# A flag is used only where the compiler or linker takes it, so that the build stays free of
# warnings on every architecture (-fcf-protection, for one, exists only on x86).
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# WebAssembly has none of these: its code is not addressable memory, its calls go through typed
# tables, and the browser's sandbox is what guards the machine.
if(EMSCRIPTEN)
  return()
endif()

# Windows executables are hardened by other means, which MinGW-w64 offers in its own way.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsHardening.cmake)
  return()
endif()

set(_rozdily_hardening_compile_flags
    -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat -Werror=format-security)
# -Werror=format-security is refused without -Wformat, which comes before it.
set(CMAKE_REQUIRED_FLAGS -Wformat)
foreach(flag IN LISTS _rozdily_hardening_compile_flags)
  string(MAKE_C_IDENTIFIER "ROZDILY_CXX_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)

# _FORTIFY_SOURCE warns, and fails the build under -Werror, without optimisation, so the Debug
# build (the sanitizer one) goes without it. Undefining it first keeps a compiler that predefines
# it at another level from warning about a redefinition.
add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

foreach(flag LINKER:-z,relro LINKER:-z,now)
  string(MAKE_C_IDENTIFIER "ROZDILY_LINKER_HAS${flag}" result)
  check_linker_flag(CXX ${flag} ${result})
  if(${result})
    add_link_options(${flag})
  endif()
endforeach()

# Qt, built with reduced relocations, makes every target that uses it compile with -fPIC (-fPIE
# would not do, so CMake's POSITION_INDEPENDENT_CODE is no use here); linking the executables
# with -pie then makes them position-independent whatever the compiler's default.
check_linker_flag(CXX -pie ROZDILY_LINKER_HAS_PIE)
if(ROZDILY_LINKER_HAS_PIE)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
endif()
