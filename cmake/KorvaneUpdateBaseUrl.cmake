# The update folder's address is baked into a C string and joined with
# package names, so it takes plain host characters only.
function(korvane_check_update_base_url url)
  if(NOT url MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?/w10/$")
    message(FATAL_ERROR
      "KORVANE_UPDATE_BASE_URL must be http://<host>[:port]/w10/ or https://<host>[:port]/w10/ (with the trailing slash), not '${url}'")
  endif()
endfunction()
