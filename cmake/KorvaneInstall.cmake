# Where installed files go, one function per kind of file, so that a new
# program, manual page or configuration file is one line where it is made.
include(GNUInstallDirs)

# Installed folders are 0755 whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Rules that name no component belong to the application's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME korvane)

# korvane_install_program(TARGET COMPONENT): an executable under bin/.
function(korvane_install_program target component)
  # A read-only GOT for what is installed, as Debian's hardening asks.
  target_link_options(${target} PRIVATE LINKER:-z,relro,-z,now)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

# korvane_install_manual(SOURCE COMPONENT): a hand-written page NAME.SECTION
# (@PROJECT_VERSION@ and @KORVANE_RELEASE_DATE@ filled in),
# installed compressed (gzip -9n: reproducible, as Debian wants it).
function(korvane_install_manual source component)
  get_filename_component(name ${source} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  # The page takes the version from the build.
  set(page ${PROJECT_BINARY_DIR}/man/${name})
  configure_file(${source} ${page} @ONLY)
  set(compressed ${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n -c ${page} > ${compressed}
    DEPENDS ${page} VERBATIM)
  add_custom_target(korvane_manual_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/KorvaneSysconfdir.cmake)

# korvane_install_sysconf(SOURCE SUBFOLDER NAME COMPONENT): a configuration
# file under the full sysconf folder of the prefix given at install time, so
# that `cmake --install --prefix` and the package (prefix /usr, so /etc) both
# put it where that prefix's system looks. Listed for the package's conffiles.
function(korvane_install_sysconf source subfolder name component)
  set(file ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/KorvaneSysconfdir.cmake\")
    korvane_sysconfdir_for(\"\${CMAKE_INSTALL_PREFIX}\" etc)
    file(INSTALL DESTINATION \"\${etc}/${subfolder}\" TYPE FILE RENAME \"${name}\" FILES \"${file}\")
  " COMPONENT ${component})
  set_property(GLOBAL APPEND PROPERTY KORVANE_CONFFILES_${component} "${subfolder}/${name}")
endfunction()

# korvane_install_systemd_unit(SOURCE NAME COMPONENT): a systemd unit under
# PREFIX/lib/systemd/system (/usr/lib/systemd/system for the package), with
# @KORVANE_BINDIR@ and @KORVANE_LIBEXECDIR@ made the full folders of the
# prefix given at install time, so that the unit names the programs installed.
function(korvane_install_systemd_unit source name component)
  set(file ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/systemd/${name})
  install(CODE "
    set(KORVANE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(KORVANE_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
    configure_file(\"${file}\" \"${staged}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"${staged}\")
  " COMPONENT ${component})
endfunction()
