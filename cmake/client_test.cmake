# Runs the client as a player would, alone in a fresh folder each time, and
# checks how each run ends:
#   - no arguments (the README's run command): the whole start-up, the
#     interactive context's create handler (the UI starts, and the stand-in
#     of the game's top frame then asks to quit), quit and shut-down; the
#     data archive beside the program is created on the way;
#   - "-exit": ends right after the command line, before the archive;
#   - "-foo -windowed": an unknown option ends the parse there (logged) and
#     the run goes on as without arguments.
# Each run must end with exit code 0 and write no crash log or minidump (a
# crash or a thread left hanging at exit writes "Brennick.log", in the
# program's folder or, once the start-up set it, the user data folder in
# the Wine prefix).
#
#   cmake -DEMULATOR=<wine64 or empty> -DCLIENT=<Vh.exe> -DWORK=<folder> -P client_test.cmake
foreach(name CLIENT WORK)
    if(NOT ${name})
        message(FATAL_ERROR "client_test.cmake: ${name} is not set")
    endif()
endforeach()
get_filename_component(program ${CLIENT} NAME)
set(user_reports)
if(DEFINED ENV{WINEPREFIX})
    set(user_reports $ENV{WINEPREFIX}/drive_c/users/*/Documents/Varnholt/Brennick.log
        $ENV{WINEPREFIX}/drive_c/users/*/Documents/Varnholt/Crash.dmp)
endif()

function(run_client name arguments archive_expected)
    set(work ${WORK}/${name})
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    file(COPY ${CLIENT} DESTINATION ${work})
    if(user_reports)
        file(GLOB old ${user_reports})
        if(old)
            file(REMOVE ${old})
        endif()
    endif()
    # Under Wine the watchdog stops a run that hangs and shows its threads.
    set(command ${work}/${program} ${arguments})
    if(EMULATOR)
        set(command bash ${CMAKE_CURRENT_LIST_DIR}/../tools/wine_watchdog.sh 60 ${EMULATOR}
            ${command})
    endif()
    execute_process(
        COMMAND ${command}
        WORKING_DIRECTORY ${work}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output
        TIMEOUT 150)
    file(GLOB reports ${work}/*.log ${work}/*.dmp ${user_reports})
    set(logs "")
    foreach(report ${reports})
        if(report MATCHES "\\.log$")
            file(READ ${report} text)
            string(APPEND logs "\n--- ${report}:\n${text}")
        endif()
    endforeach()
    if(NOT result STREQUAL "0")
        message(FATAL_ERROR "${program} ${arguments} ended with '${result}', not 0.\n${output}${logs}")
    endif()
    if(reports)
        message(FATAL_ERROR "${program} ${arguments} wrote a crash report: ${reports}${logs}")
    endif()
    if(archive_expected AND NOT EXISTS ${work}/Vh.dat)
        message(FATAL_ERROR "${program} ${arguments} ended before it set up its data archive")
    endif()
    if(NOT archive_expected AND EXISTS ${work}/Vh.dat)
        message(FATAL_ERROR "${program} ${arguments} went on past the command line")
    endif()
    message(STATUS "${program} ${arguments}: ended with exit code 0")
endfunction()

run_client(plain "" TRUE)
run_client(exit "-exit" FALSE)
run_client(unknown "-foo;-windowed" TRUE)
