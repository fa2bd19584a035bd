# Renders an SVG into a square PNG icon of SIZE pixels: the picture fitted inside, keeping its
# shape, centred on a transparent square (a wide logo keeps its proportions).
#   cmake -DRSVG=rsvg-convert -DSVG=logo.svg -DSIZE=48 -DOUT=icon.png -P RenderIcon.cmake
foreach(name RSVG SVG SIZE OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "RenderIcon.cmake needs -D${name}=...")
  endif()
endforeach()

get_filename_component(folder "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")

# The SVG's own proportions, from the header of a PNG rendered at its natural size.
set(probe "${OUT}.probe.png")
execute_process(COMMAND "${RSVG}" "${SVG}" -o "${probe}" RESULT_VARIABLE failed ERROR_VARIABLE error)
if(failed)
  message(FATAL_ERROR "cannot render ${SVG}: ${error}")
endif()
file(READ "${probe}" header OFFSET 16 LIMIT 8 HEX)
file(REMOVE "${probe}")
string(SUBSTRING "${header}" 0 8 width_hex)
string(SUBSTRING "${header}" 8 8 height_hex)
math(EXPR width "0x${width_hex}")
math(EXPR height "0x${height_hex}")
if(width LESS 1 OR height LESS 1)
  message(FATAL_ERROR "${SVG} has no size")
endif()

if(width GREATER_EQUAL height)
  set(w ${SIZE})
  math(EXPR h "(${SIZE} * ${height} + ${width} / 2) / ${width}")
else()
  set(h ${SIZE})
  math(EXPR w "(${SIZE} * ${width} + ${height} / 2) / ${height}")
endif()
if(w LESS 1)
  set(w 1)
endif()
if(h LESS 1)
  set(h 1)
endif()
math(EXPR left "(${SIZE} - ${w}) / 2")
math(EXPR top "(${SIZE} - ${h}) / 2")
execute_process(
  COMMAND "${RSVG}" -w ${w} -h ${h} --page-width ${SIZE} --page-height ${SIZE} --left ${left} --top ${top} -o "${OUT}" "${SVG}"
  RESULT_VARIABLE failed ERROR_VARIABLE error)
if(failed)
  message(FATAL_ERROR "cannot render ${SVG} at ${SIZE} pixels: ${error}")
endif()
