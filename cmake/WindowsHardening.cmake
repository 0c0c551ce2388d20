# Hardening of the Windows build, as far as MinGW-w64's GCC and linker allow.
#
# The stack protector comes from libssp, which must be linked as well as compiled in, and so must
# the checked string functions of _FORTIFY_SOURCE, which mingw-w64 builds on it. The PE header
# asks Windows for address space layout randomisation with 64-bit entropy (--dynamicbase,
# --high-entropy-va) and for non-executable data (--nxcompat). Stack-clash probes are left out:
# Windows probes every page of a large frame itself (___chkstk_ms), and GCC 12's
# -fstack-clash-protection dies with an internal compiler error on MinGW. -fcf-protection is
# left out too: Windows does not read the ELF notes that mark its branch targets. Control Flow
# Guard is used where the compiler has it (-mguard=cf, which GCC 12 has not).
set(CMAKE_REQUIRED_FLAGS -Wformat)
foreach(flag -fstack-protector-strong -Wformat -Werror=format-security -mguard=cf)
  string(MAKE_C_IDENTIFIER "ROZDILY_CXX_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
    if(flag MATCHES "^-f|^-m")
      add_link_options(${flag})
    endif()
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)

add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

foreach(flag LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
  string(MAKE_C_IDENTIFIER "ROZDILY_LINKER_HAS${flag}" result)
  check_linker_flag(CXX ${flag} ${result})
  if(NOT ${result})
    message(FATAL_ERROR "The linker does not take ${flag}, which the Windows build needs")
  endif()
  add_link_options(${flag})
endforeach()

# Linked statically, the executables need no DLL beside them: neither GCC's runtime nor
# libstdc++ nor winpthread, only the system's own.
add_link_options(-static)
