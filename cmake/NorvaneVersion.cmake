# Stamps a library with the project's file version (major.minor.release.build).
# The version lives in an ELF note section ".note.norvane.version" that
# FileVersionText reads back from the file on disk, so the figure shown on a
# screen is the one of the library actually loaded, not of the host.
set(NORVANE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(NORVANE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(NORVANE_VERSION_RELEASE ${PROJECT_VERSION_PATCH})
set(NORVANE_VERSION_BUILD ${PROJECT_VERSION_TWEAK})
if(NOT NORVANE_VERSION_BUILD)
  set(NORVANE_VERSION_BUILD 0)
endif()

function(norvane_stamp_version target)
  set(src ${CMAKE_BINARY_DIR}/version_stamp/${target}_version.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_stamp.c.in ${src} @ONLY)
  target_sources(${target} PRIVATE ${src})
endfunction()

# Sources of a folder, re-globbed at build time so new files are picked up.
function(norvane_sources out)
  file(GLOB srcs CONFIGURE_DEPENDS ${ARGN})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
