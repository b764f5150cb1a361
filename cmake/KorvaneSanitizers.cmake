# Applied to everything so that libraries and tests agree on the runtime.
if(KORVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KORVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Environment for tests of the real Qt window. Qt and libdbus are built
# without TSan: what their own threads hand over under their own locks is
# invisible to it, so their accesses are left out of its reports.
set(KORVANE_QT_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# Runs a test on an X server of its own, on a display no other run can take.
set(KORVANE_OWN_DISPLAY ${PROJECT_SOURCE_DIR}/tests/support/on_own_display.sh)
# For tests that choose their own platform, such as a real X server.
set(KORVANE_TSAN_QT_ENVIRONMENT "")
if(KORVANE_SANITIZE STREQUAL "thread")
  # The test mains choose the offscreen platform themselves.
  set(KORVANE_TSAN_SUPPRESSIONS "suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
  set(KORVANE_QT_TEST_ENVIRONMENT "TSAN_OPTIONS=ignore_noninstrumented_modules=1 ${KORVANE_TSAN_SUPPRESSIONS}")
  # A helper program started by fork and exec (xclip) runs none of our code
  # between the two, so the forked child may go on.
  set(KORVANE_TSAN_QT_ENVIRONMENT
    "TSAN_OPTIONS=ignore_noninstrumented_modules=1 die_after_fork=0 ${KORVANE_TSAN_SUPPRESSIONS}")
endif()
