# Writes a text file for the packages from its UTF-8 source: line ends as CR LF where asked, and
# the text in another encoding (through iconv) where asked. Run with cmake -P:
#
#   cmake -DIN=SOURCE -DOUT=FILE [-DCRLF=ON] [-DENCODING=CP932] -P text_file.cmake
#
# A character that the encoding cannot hold fails the build instead of being dropped.
file(READ "${IN}" text)
if(CRLF)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
if(NOT ENCODING)
  file(WRITE "${OUT}" "${text}")
  return()
endif()
file(WRITE "${OUT}.utf8" "${text}")
execute_process(COMMAND iconv -f UTF-8 -t ${ENCODING} INPUT_FILE "${OUT}.utf8" OUTPUT_FILE "${OUT}"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
file(REMOVE "${OUT}.utf8")
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${IN} does not convert to ${ENCODING}: ${errors}")
endif()
