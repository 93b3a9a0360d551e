# Copies resources/help/<folder>/* to <bin>/<folder>/ for each help folder
# (Help, HelpFR, HelpFRA): the screens name the help file by ProgramDir + "/Help"
# and, for French, the link record's language suffix of two or three letters.
file(GLOB folders LIST_DIRECTORIES true ${SRC}/*)
foreach(dir ${folders})
  if(IS_DIRECTORY ${dir})
    get_filename_component(name ${dir} NAME)
    file(COPY ${dir}/ DESTINATION ${DST}/${name})
  endif()
endforeach()
