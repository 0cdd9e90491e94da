# Real-console tests: grocer.exe under Wine in a tmux pane, its screens, files and printer
# output compared with those of the Linux program given the same keys. GROCER_LINUX_BUILD
# names a Linux build of the same sources; without it only the ways out are tested.
set(GROCER_LINUX_BUILD "" CACHE PATH "A Linux build folder whose grocer the Windows program is compared with")
add_executable(terminal_probe terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE grocer_terminal)
add_executable(console_resize console_resize.cpp)
if(NOT Python3_Interpreter_FOUND OR NOT GROCER_WINE)
  return()
endif()
add_test(NAME e2e_windows_console
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_windows_console.py)
set(linux_grocer "")
if(GROCER_LINUX_BUILD)
  set(linux_grocer ${GROCER_LINUX_BUILD}/grocer)
endif()
# One test at a time changes what LPT1 is in the prefix.
set_tests_properties(e2e_windows_console PROPERTIES
  LABELS e2e
  SKIP_RETURN_CODE 77
  TIMEOUT 300
  RESOURCE_LOCK wine_lpt1
  ${grocer_wine_fixture}
  ENVIRONMENT "LANG=C.UTF-8;PYTHONDONTWRITEBYTECODE=1;GROCER_EXE=$<TARGET_FILE:grocer>;GROCER_PROBE=$<TARGET_FILE:terminal_probe>;GROCER_RESIZE=$<TARGET_FILE:console_resize>;GROCER_WINE=${GROCER_WINE};WINEPREFIX=${GROCER_WINEPREFIX};GROCER_BIN=${linux_grocer}")
