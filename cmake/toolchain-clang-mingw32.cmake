# Cross-build the same 32-bit PE binaries with clang and lld in MinGW mode: the MinGW-w64
# headers and runtime of the GCC toolchain (posix thread model), its libgcc and libstdc++.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(triple i686-w64-mingw32)
set(CMAKE_C_COMPILER   clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET   ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_RC_COMPILER  ${triple}-windres)
set(CMAKE_AR           ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${triple}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJCOPY      ${triple}-objcopy CACHE FILEPATH "")
set(MINGW_DLLTOOL      ${triple}-dlltool CACHE FILEPATH "dlltool that writes the import libraries")
set(MINGW_OBJDUMP      ${triple}-objdump CACHE FILEPATH "objdump used by the binary-level tests")

# clang finds the MinGW-w64 headers and runtime by itself, but not GCC's own libraries
# (libgcc, libgcc_eh, libstdc++): the folder the GCC driver reports.
execute_process(COMMAND ${triple}-gcc-posix -print-libgcc-file-name
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(SYSTEM_GCC_LIBRARY_DIR ${libgcc} DIRECTORY)
set(SYSTEM_GCC_LIBRARY_DIR ${SYSTEM_GCC_LIBRARY_DIR} CACHE PATH "GCC's target library folder")

# Nor does it find the C++ headers of that libstdc++ (its version folder is "12-posix"); named
# here, they come before any folder clang would search.
set(gcc_cxx ${SYSTEM_GCC_LIBRARY_DIR}/include/c++)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${gcc_cxx} ${gcc_cxx}/${triple} ${gcc_cxx}/backward)

# -B: GCC's own crtbegin.o and crtend.o, which register the unwind tables of the image with
# libgcc; without it clang takes the runtime's placeholder crtbegin.o, and every C++ throw
# ends in terminate(). The posix libstdc++ needs the threads library, which GCC's driver adds
# and clang's does not; lld takes archives in any order, so the static one named here serves
# every link (and is left out where nothing needs it).
set(link_init "-fuse-ld=lld -B${SYSTEM_GCC_LIBRARY_DIR} -L${SYSTEM_GCC_LIBRARY_DIR} -Wl,-Bstatic,-lwinpthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${link_init}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_init}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_init}")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
