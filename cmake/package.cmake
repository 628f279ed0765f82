# Builds one release archive (run with cmake -P; see runner/CMakeLists.txt).
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
get_filename_component(program_name ${PROGRAM} NAME)
get_filename_component(library_name ${LIBRARY} NAME)
get_filename_component(module_name ${MODULE} NAME)
file(COPY ${PROGRAM} ${LIBRARY} ${MODULE} DESTINATION ${STAGE} FILE_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The shell integration scripts, next to the program.
file(COPY ${SHELL_DIR}/ DESTINATION ${STAGE}/shell-integration)
if(STRIP)
  execute_process(COMMAND ${STRIP} --strip-debug ${STAGE}/${program_name} ${STAGE}/${library_name} ${STAGE}/${module_name})
endif()
# The marker: only a directory that carries it is ever replaced by the updater.
file(WRITE ${STAGE}/pylon-install.json "{\n  \"app\": \"pylon\",\n  \"version\": \"${VERSION}\"\n}\n")
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip -- ${program_name} ${library_name} ${module_name} pylon-install.json shell-integration
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
file(SHA256 ${ZIP} digest)
message(STATUS "${ZIP} sha256 ${digest}")
