# Build step: stages rozdily.exe with its icon file and licences and makes the portable zip and the installer from them.
# Run with cmake -D EXE=... -D STAGE=... -D ZIP=... -D ZIP_PROGRAM=... -D SETUP=... -D NSI=... -D MAKENSIS=... -D ICON=... -D PICTURE=...
#   -D VERSION=... -D PUBLISHER=... -D APP_ID=... -D DESCRIPTION=... -D EPOCH=... -D LICENCES="SOURCE=NAME;..." -P make-packages.cmake
foreach(variable EXE STAGE ZIP ZIP_PROGRAM SETUP NSI MAKENSIS ICON PICTURE VERSION PUBLISHER APP_ID DESCRIPTION EPOCH LICENCES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make-packages.cmake needs ${variable}")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${EXE} ${STAGE}/rozdily.exe)
# The icon of every size beside the program, for the Start-menu entry and the uninstall entry.
file(COPY_FILE ${ICON} ${STAGE}/rozdily.ico)
set(installed rozdily.exe rozdily.ico)
foreach(licence IN LISTS LICENCES)
  string(REGEX MATCH "^(.*)=([^=]+)$" matched "${licence}")
  if(NOT matched)
    message(FATAL_ERROR "a licence must be given as SOURCE=NAME, not ${licence}")
  endif()
  get_filename_component(folder ${STAGE}/${CMAKE_MATCH_2} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${CMAKE_MATCH_1} ${STAGE}/${CMAKE_MATCH_2})
  list(APPEND installed ${CMAKE_MATCH_2})
endforeach()

# Every file and folder dated alike, so that the zip and the installer come out the same each time.
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${STAGE}/*)
execute_process(COMMAND touch -h -d @${EPOCH} ${STAGE} ${staged} COMMAND_ERROR_IS_FATAL ANY)

# The uninstaller removes the files the installer wrote, by name, and nothing else; then the folders
# they were in, where nothing else is left in them.
set(files "")
set(folders "")
foreach(file IN LISTS installed)
  string(REPLACE / \\ windows_name ${file})
  string(APPEND files "  Delete \"$INSTDIR\\${windows_name}\"\n")
  get_filename_component(folder ${file} DIRECTORY)
  if(folder)
    list(APPEND folders ${folder})
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
set(rmdirs "")
foreach(folder IN LISTS folders)
  string(REPLACE / \\ windows_name ${folder})
  string(APPEND rmdirs "  RMDir \"$INSTDIR\\${windows_name}\"\n")
endforeach()
file(WRITE ${STAGE}.uninstall.nsh
  "!macro DeleteInstalledFiles\n${files}!macroend\n!macro RemoveInstalledFolders\n${rmdirs}!macroend\n")

get_filename_component(stage_parent ${STAGE} DIRECTORY)
get_filename_component(stage_name ${STAGE} NAME)
file(REMOVE ${ZIP})
list(TRANSFORM installed PREPEND ${stage_name}/ OUTPUT_VARIABLE zipped)
# Info-ZIP's zip with -X stores no owners and no access or change times, which differ from one
# build to the next; the files' dates it stores as local time, so UTC makes them the same too.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q -9 ${ZIP} ${zipped}
                WORKING_DIRECTORY ${stage_parent} COMMAND_ERROR_IS_FATAL ANY)

string(REGEX MATCHALL "[0-9]+" numbers ${VERSION})
list(APPEND numbers 0 0 0 0)
list(SUBLIST numbers 0 4 numbers)
list(JOIN numbers . version4)
# The installer stores the date of the pages' picture, which it unpacks when it runs: a copy
# dated alike too.
set(picture ${STAGE}.picture.bmp)
file(COPY_FILE ${PICTURE} ${picture})
execute_process(COMMAND touch -h -d @${EPOCH} ${picture} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${VERSION} -DVERSION4=${version4}
                        -DPUBLISHER=${PUBLISHER} -DAPP_ID=${APP_ID} "-DDESCRIPTION=${DESCRIPTION}"
                        -DSTAGE=${STAGE} -DICON=${ICON} -DPICTURE=${picture}
                        -DOUTFILE=${SETUP} ${NSI}
                COMMAND_ERROR_IS_FATAL ANY)
