# Hardening of every image of the build: the shipped DLLs and programs, and with them the tests
# and benchmarks, which run the same code.
#
# - Address-space layout randomisation and no-execute data (DYNAMIC_BASE, NX_COMPAT): the
#   linkers' defaults, spelled out so that no toolchain default can drop them.
# - The compiler's stack protector, -fstack-protector-strong: a guard copy in every frame that
#   holds a local array or a local whose address is taken, checked on the way out. Its run time
#   is our own (common/runtime/stackguard), linked into every image: the compiler's libssp
#   would add ADVAPI32.dll (or libssp-0.dll) to the import tables, which the images must not
#   gain. The option is given to the compiler only: on a link line the drivers would add libssp.
# - CET shadow-stack compatibility, where the linker can mark it: lld writes the extended DLL
#   characteristics entry (-cetcompat); GNU ld 2.40 has no such option.
#
# No SafeSEH table: GNU ld cannot write one for i386, and lld refuses /safeseh because the
# MinGW-w64 start-up objects and libraries are not marked as safe for it. The images keep their
# frame-based exception handlers (NO_SEH is never set).

add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>)
add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)

if(SYSTEM_LINKER_CETCOMPAT)
  add_link_options(-Wl,-Xlink=-cetcompat)
endif()

add_library(stackguard STATIC ${PROJECT_SOURCE_DIR}/common/runtime/stackguard/stack_guard.c)
# Its header is for its own tests; the images need nothing of it but the link.
target_include_directories(stackguard PRIVATE ${PROJECT_SOURCE_DIR}/common/runtime/stackguard)
target_compile_options(stackguard PRIVATE -fno-stack-protector)
# Every target made from here on links it; an image without protected code takes nothing of it.
link_libraries(stackguard)
