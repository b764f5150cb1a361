# libFuzzer builds: every library gets coverage and ASan+UBSan, so clang must
# build the whole graph. Only the fuzz targets link the fuzzer's own main.
if(KORVANE_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVANE_BUILD_FUZZ needs clang: configure a fresh build folder with CC=clang CXX=clang++")
  endif()
  if(NOT KORVANE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KORVANE_BUILD_FUZZ brings its own sanitizers; leave KORVANE_SANITIZE empty")
  endif()
  # Without the function check: clang 14 cannot lay out its prologue data on
  # coroutine parts under coverage instrumentation ("Cannot represent a
  # difference across sections"), and the page and update check are coroutines.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
endif()
