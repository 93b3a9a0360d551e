# The installed layout, relative to the install prefix:
#   bin/                    the programs
#   lib/norvane/            the runtime, engine, module and picker libraries, and
#                           the help pages (the default program folder)
#   share/norvane/          language sources, help pages, the demo's pictures
#   share/doc/norvane/      notes and examples (settings file, scheduled run)
# Programs find their libraries through a relative run path, so the whole tree
# can be unpacked anywhere (a DESTDIR, a package) and still run.
set(NORVANE_INSTALL_BINDIR bin)
set(NORVANE_INSTALL_LIBDIR lib/norvane)
set(NORVANE_INSTALL_DATADIR share/norvane)
set(NORVANE_INSTALL_DOCDIR share/doc/norvane)
set(NORVANE_INSTALL_MANDIR share/man)
# Installing (and cpack) takes what the build made; it does not build every test
# and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
file(RELATIVE_PATH norvane_bin_to_lib /usr/${NORVANE_INSTALL_BINDIR} /usr/${NORVANE_INSTALL_LIBDIR})

# Libraries loaded by the host or linked by the programs.
function(norvane_install_library)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${NORVANE_INSTALL_LIBDIR})
    set_property(GLOBAL APPEND PROPERTY NORVANE_INSTALLED_TARGETS ${target})
  endforeach()
endfunction()

# Programs a user or a scheduled job runs.
function(norvane_install_program)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${norvane_bin_to_lib}")
    install(TARGETS ${target} RUNTIME DESTINATION ${NORVANE_INSTALL_BINDIR})
    set_property(GLOBAL APPEND PROPERTY NORVANE_INSTALLED_TARGETS ${target})
  endforeach()
endfunction()
