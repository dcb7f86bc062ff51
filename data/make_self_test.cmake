# make_self_test.cmake - Prints the test card through our rastertozelto into one self-test file.
#
#   cmake -DFILTER=<rastertozelto> [-DEMULATOR=<emulator|its|arguments>] -DPPD=<ppd>
#         -DCARD=<raster> -DOPTIONS=<job options>
#         -DOUTPUT=<prn file> -P make_self_test.cmake
#
# The filter runs as cupsd would run it (job-id, user, title, copies, options, file; PPD in the
# environment). A failed run, one that sends nothing or one that ignores an option with a
# warning fails the build and leaves no file.
foreach(var FILTER PPD CARD OPTIONS OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_self_test.cmake: ${var} not given")
  endif()
endforeach()

set(ENV{PPD} "${PPD}")
file(REMOVE "${OUTPUT}")
# A cross build's emulator comes as one word, its arguments separated by "|".
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} "${FILTER}" 1 zelto "self-test card" 1 "${OPTIONS}" "${CARD}"
  OUTPUT_FILE "${OUTPUT}.tmp"
  ERROR_VARIABLE messages
  RESULT_VARIABLE status)
if(EXISTS "${OUTPUT}.tmp")
  file(SIZE "${OUTPUT}.tmp" size)
else()
  set(size 0)
endif()
# A warning means an option of the card was not taken: the card would not be what it says.
set(warned NO)
if(messages MATCHES "(^|\n)WARNING: ")
  set(warned YES)
endif()
if(NOT status EQUAL 0 OR size EQUAL 0 OR warned)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "rastertozelto failed for ${OUTPUT} (${OPTIONS}): status ${status}, "
                      "${size} bytes, warnings: ${warned}\n${messages}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
