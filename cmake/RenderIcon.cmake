# cmake -DRSVG=<rsvg-convert> -DSVG=<source> -DPNG=<output> -DSIZE=<pixels> -P RenderIcon.cmake
#
# Renders the program icon at one size and makes sure a square PNG of that
# size came out: rsvg-convert exits 0 on some sources it cannot really draw,
# and an icon that is missing or of the wrong size must fail the build, not
# surface later in the installed tree.
foreach(var RSVG SVG PNG SIZE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RenderIcon.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE "${PNG}")
execute_process(
  COMMAND "${RSVG}" --width=${SIZE} --height=${SIZE} --format=png --output "${PNG}" "${SVG}"
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${PNG}")
  message(FATAL_ERROR "cannot render ${SVG} at ${SIZE} px: ${errors}")
endif()
if(NOT EXISTS "${PNG}")
  message(FATAL_ERROR "rendering ${SVG} at ${SIZE} px wrote no file")
endif()

# The PNG signature, then the IHDR chunk: length, type, width, height.
file(READ "${PNG}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 32 signature_and_type)
string(TOLOWER "${signature_and_type}" signature_and_type)
if(NOT signature_and_type STREQUAL "89504e470d0a1a0a0000000d49484452")
  file(REMOVE "${PNG}")
  message(FATAL_ERROR "rendering ${SVG} at ${SIZE} px did not give a PNG")
endif()
string(SUBSTRING "${header}" 32 8 width_hex)
string(SUBSTRING "${header}" 40 8 height_hex)
math(EXPR width "0x${width_hex}")
math(EXPR height "0x${height_hex}")
if(NOT width EQUAL SIZE OR NOT height EQUAL SIZE)
  file(REMOVE "${PNG}")
  message(FATAL_ERROR "rendering ${SVG} at ${SIZE} px gave ${width} x ${height}")
endif()
