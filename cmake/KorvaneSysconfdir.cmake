# The system configuration folder for an installation prefix, by the rule of
# GNUInstallDirs: /usr -> /etc, /opt/X -> /etc/opt/X, otherwise PREFIX/etc.
# Included when the build is configured and again when it is installed.
function(korvane_sysconfdir_for prefix out)
  if(prefix STREQUAL "/usr")
    set(${out} "/etc" PARENT_SCOPE)
  elseif(prefix MATCHES "^/opt/")
    set(${out} "/etc${prefix}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/etc" PARENT_SCOPE)
  endif()
endfunction()
