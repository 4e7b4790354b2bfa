# The preferred base of every shipped DLL, each its own, so that no two collide where
# address-space randomisation is off (the process's image sits at 0x00400000, the system's
# DLLs high in the space). Each DLL has 4 MiB, below 0x62400000: Wine 8's own oleaut32, which Chronale
# and Twinery1 import, sits at 0x62500000. tools/tests/image_layout_test.sh checks that no two
# shipped images overlap.
set(SYSTEM_IMAGE_BASES
  Nameplate32.dll                       0x60000000
  Reclaimer32.dll                       0x60400000
  Basekit32.dll                         0x60800000
  Basekit.dll                           0x60C00000
  Chronale.dll                          0x61000000
  Bytefence.dll                         0x61400000
  Twinery1.dll                          0x61800000
  ReformatSysDate_P6C_FormatStrings.dll 0x61C00000
  tdh.dll                               0x62000000)

# system_image_base(<target> <file name>): links a shipped DLL at its base of the list above.
function(system_image_base target file)
  if(NOT file MATCHES "\\.dll$")
    return()
  endif()
  list(FIND SYSTEM_IMAGE_BASES ${file} index)
  if(index EQUAL -1)
    message(FATAL_ERROR "${file} has no preferred base in cmake/ImageBases.cmake")
  endif()
  math(EXPR index "${index} + 1")
  list(GET SYSTEM_IMAGE_BASES ${index} base)
  target_link_options(${target} PRIVATE -Wl,--image-base,${base})
endfunction()
