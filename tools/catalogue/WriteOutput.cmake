# Runs tastra-catalogue and moves its output into place only when it
# succeeded, so a failed run never leaves a half-written file behind.
#   cmake -DTOOL=... -DROOT=... -DKIND=... -DOUTPUT=... -P WriteOutput.cmake
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${TOOL} ${ROOT} ${KIND} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "tastra-catalogue ${KIND} failed (${result})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
