# make_self_test_ppd.cmake - The PPD the self-test cards are printed with: the queue's own PPD
# with resin black extraction on.
#
#   cmake -DQUEUE_PPD=<compiled queue PPD> -DOUTPUT=<self-test PPD> -P make_self_test_ppd.cmake
foreach(var QUEUE_PPD OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_self_test_ppd.cmake: ${var} not given")
  endif()
endforeach()

file(READ "${QUEUE_PPD}" ppd_text)
string(REGEX REPLACE "\\*DefaultZeltoResinExtraction: [^\n]*"
                     "*DefaultZeltoResinExtraction: BlackDots" ppd_text "${ppd_text}")
if(NOT ppd_text MATCHES "\\*DefaultZeltoResinExtraction: BlackDots\n")
  message(FATAL_ERROR "the queue's PPD has no default for ZeltoResinExtraction")
endif()
# Written only when it changes, so that the cards are not made again for nothing.
file(WRITE "${OUTPUT}.new" "${ppd_text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
