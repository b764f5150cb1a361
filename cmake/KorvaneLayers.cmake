# Logic libraries, the backends without a window and the tools link QtCore at
# most. Each such target (library, module or executable) declares itself with
# korvane_logic_library(): the check runs after every build of it, and a CTest
# test runs it over all of them, so a widget call in such code fails the build
# even where no test links that object.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(KORVANE_LAYER_CHECK
  ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/check_no_gui_symbols.py
  --forbidden $<TARGET_FILE:Qt6::Gui> --forbidden $<TARGET_FILE:Qt6::Widgets>)

function(korvane_logic_library target)
  set_property(GLOBAL APPEND PROPERTY KORVANE_LOGIC_LIBRARIES ${target})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KORVANE_LAYER_CHECK} --remove-on-failure $<TARGET_FILE:${target}>
    COMMENT "Checking that ${target} needs nothing from Qt GUI or Widgets"
    VERBATIM)
endfunction()
