# Copies resources/help/<folder>/ to <bin>/<folder>/ for each help folder. The
# screens open ProgramDir + "/Help" in English and, for French, that name
# followed by the whole language suffix of the link record (FR or FRA), so the
# French pages are copied under both names.
file(GLOB folders LIST_DIRECTORIES true ${SRC}/*)
foreach(dir ${folders})
  if(IS_DIRECTORY ${dir})
    get_filename_component(name ${dir} NAME)
    file(COPY ${dir}/ DESTINATION ${DST}/${name})
    if(name STREQUAL "HelpFR")
      file(COPY ${dir}/ DESTINATION ${DST}/HelpFRA)
    endif()
  endif()
endforeach()
