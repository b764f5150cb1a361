# cmake -DURL=<address> -P: runs the configure-time check of the update folder's address.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KorvaneUpdateBaseUrl.cmake)
korvane_check_update_base_url("${URL}")
