# Runs the client once as a player would, alone in a fresh folder (the data
# folder its crash log and minidump would go to), with the "exit" option so
# that it ends by itself right after start-up: the run loop's workers, the
# watchdog and the exit-time clean-up still start and end as in a full run.
# Passes when it ends with exit code 0 and wrote no crash log or minidump;
# a crash or a thread left hanging at exit writes "Brennick.log".
#
#   cmake -DEMULATOR=<wine64 or empty> -DCLIENT=<Vh.exe> -DWORK=<folder> -P client_test.cmake
foreach(name CLIENT WORK)
    if(NOT ${name})
        message(FATAL_ERROR "client_test.cmake: ${name} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CLIENT} DESTINATION ${WORK})
get_filename_component(program ${CLIENT} NAME)

execute_process(
    COMMAND ${EMULATOR} ${WORK}/${program} -exit
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 120)

file(GLOB reports ${WORK}/*.log ${WORK}/*.dmp)
set(logs "")
foreach(report ${reports})
    if(report MATCHES "\\.log$")
        file(READ ${report} text)
        string(APPEND logs "\n--- ${report}:\n${text}")
    endif()
endforeach()
if(NOT result STREQUAL "0")
    message(FATAL_ERROR "${program} -exit ended with '${result}', not 0.\n${output}${logs}")
endif()
if(reports)
    message(FATAL_ERROR "${program} -exit wrote a crash report: ${reports}${logs}")
endif()
message(STATUS "${program} -exit started, ran and ended with exit code 0")
