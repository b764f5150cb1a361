# Debian packages by CPack (`cpack -G DEB` in the build folder, or
# scripts/package): korvane, and the device simulator on its own for the
# people who build devices. Included last, once every install rule is known.
set(KORVANE_MAINTAINER "The korvane developers <korvane@korvane.invalid>")
set(KORVANE_DEBIAN_REVISION 1)
set(KORVANE_DEBIAN_VERSION ${PROJECT_VERSION}-${KORVANE_DEBIAN_REVISION})
set(KORVANE_PACKAGES korvane simulator)
set(KORVANE_PACKAGE_NAME_korvane korvane)
set(KORVANE_PACKAGE_NAME_simulator korvane-device-simulator)

execute_process(COMMAND date -u -R -d "${KORVANE_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE KORVANE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Each package's documents: the licence as Debian reads it, and the
# changelog, compressed as Debian wants it (gzip -9n: no name, no time).
set(debian ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${debian}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${debian}/changelog.Debian.gz
  COMMAND gzip -9n -c ${debian}/changelog.Debian > ${debian}/changelog.Debian.gz
  DEPENDS ${debian}/changelog.Debian VERBATIM)
add_custom_target(korvane_debian_changelog ALL DEPENDS ${debian}/changelog.Debian.gz)

korvane_sysconfdir_for(/usr package_sysconfdir)
foreach(component IN LISTS KORVANE_PACKAGES)
  set(package ${KORVANE_PACKAGE_NAME_${component}})
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${debian}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT ${component})

  # Files under /etc are the administrator's: dpkg keeps their edits.
  get_property(conffiles GLOBAL PROPERTY KORVANE_CONFFILES_${component})
  set(control ${debian}/${component})
  set(conffiles_text "")
  foreach(file IN LISTS conffiles)
    string(APPEND conffiles_text "${package_sysconfdir}/${file}\n")
  endforeach()
  file(MAKE_DIRECTORY ${control})
  set(control_extra)
  if(conffiles_text)
    file(WRITE ${control}/conffiles "${conffiles_text}")
    list(APPEND control_extra ${control}/conffiles)
  endif()
  # Maintainer scripts, data/debian/PACKAGE.SCRIPT, where a package has them.
  foreach(script postinst prerm postrm)
    set(source ${PROJECT_SOURCE_DIR}/data/debian/${package}.${script})
    if(EXISTS ${source})
      configure_file(${source} ${control}/${script} COPYONLY)
      list(APPEND control_extra ${control}/${script})
    endif()
  endforeach()
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${control_extra})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The korvane developers")
set(CPACK_PACKAGE_CONTACT "${KORVANE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KORVANE_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORVANE_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE korvane)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_KORVANE_PACKAGE_NAME ${KORVANE_PACKAGE_NAME_korvane})
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's display
# plugins, and xdg-open, which starts the browser. The device history's SQL
# needs SQLite 3.35 (RETURNING), more than the symbols it links tell.
set(CPACK_DEBIAN_KORVANE_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils, libsqlite3-0 (>= 3.35)")
# The IEEE registry that names a device's maker from its MAC address; without
# it the maker is unknown and all else works. Qt's Wayland display plugin:
# without it a Wayland session runs korvane through XWayland, and
# QT_QPA_PLATFORM=wayland cannot start it at all.
set(CPACK_DEBIAN_KORVANE_PACKAGE_RECOMMENDS "ieee-data, qt6-wayland")
set(CPACK_DEBIAN_KORVANE_DESCRIPTION "find devices on the local network and open their web consoles
korvane lists the devices of one device family on the local network. It
asks for them with a UDP broadcast on port 2689, shows each device that
answers with its name and address, and opens the selected device's web
console in the browser (or copies its address). It can check the maker's
update page for a newer build. Its window is in Vietnamese.
.
korvane-scan finds the same devices from a terminal, for scripts and
inventories (text, JSON, CSV or Prometheus metrics), and comes with a
systemd timer that feeds the Prometheus node exporter.")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME ${KORVANE_PACKAGE_NAME_simulator})
set(CPACK_DEBIAN_SIMULATOR_DESCRIPTION "simulated devices that answer korvane's discovery requests
zelvoxa-device plays any number of devices in one process: each answers
korvane's discovery requests from its own address of the host and serves a
small web console page. It is for tests, demonstrations and the people who
build devices; users of korvane do not need it.")

include(CPack)
