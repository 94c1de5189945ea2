# Runs the client as a player would, alone in a fresh folder each time, and
# checks how each run ends:
#   - no arguments (the README's run command): the whole start-up, the
#     interactive context's create handler (the UI starts with its root
#     frame), frames drawn until the player clicks BtnExit, quit and
#     shut-down; the data archive beside the program is created on the way;
#   - "-windowed": the same in a window, which must be shown with the root
#     frame and its BtnExit when the click comes;
#   - "-exit": ends right after the command line, before the archive;
#   - "-foo -windowed": an unknown option ends the parse there (logged) and
#     the run goes on as without arguments;
#   - "-windowed -password <value>": as "-windowed", and at the click the
#     value is found in none of the process's command lines;
#   - "-windowed" with a DirectX diagnostic provider that never answers (as
#     when a sound driver holds up its device search): the start-up gives
#     up on it and goes on, so the run ends as the others do;
#   - no arguments on the null back end of the graphics layer (NULLGR: the
#     client linked with both back-end entries set to it,
#     game/main/mainnullgr_test.cpp, copied as Vh.exe): no device can be
#     made, the UI shows its alert and ends the run, after the archive was
#     set up; the program must have used the null back end.
# The runs that reach the UI use SCRIPTED: the client linked with the
# player's script (game/main/mainscripted_test.cpp), on the real Direct3D 9
# back end, copied as Vh.exe; it writes what it saw at the click to
# Script.txt, and at least ten frames must have been presented by then.
# Each run must end with exit code 0 and write no crash log or minidump (a
# crash or a thread left hanging at exit writes "Brennick.log", in the
# program's folder or, once the start-up set it, the user data folder in
# the Wine prefix).
#
#   cmake -DEMULATOR=<wine64 or empty> -DCLIENT=<Vh.exe> -DSCRIPTED=<scripted client>
#         -DNULLGR=<client on the null back end> -DWORK=<folder> -P client_test.cmake
foreach(name CLIENT SCRIPTED NULLGR WORK)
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

# script: the expected "name value" lines of Script.txt (a value "+N" means
# at least N), or empty for a run that must not reach the click. Further
# arguments are NAME=VALUE settings of the client's environment.
function(run_client name client arguments archive_expected script)
    set(work ${WORK}/${name})
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    file(COPY_FILE ${client} ${work}/${program})
    if(user_reports)
        file(GLOB old ${user_reports})
        if(old)
            file(REMOVE ${old})
        endif()
    endif()
    # Under Wine the watchdog stops a run that hangs and shows its threads.
    set(command ${work}/${program} ${arguments})
    if(EMULATOR)
        set(command bash ${CMAKE_CURRENT_LIST_DIR}/../tools/wine/wine_watchdog.sh 60 ${EMULATOR}
            ${command})
    endif()
    if(ARGN)
        set(command ${CMAKE_COMMAND} -E env ${ARGN} ${command})
    endif()
    string(TIMESTAMP started "%s")
    execute_process(
        COMMAND ${command}
        WORKING_DIRECTORY ${work}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output
        TIMEOUT 150)
    string(TIMESTAMP ended "%s")
    math(EXPR seconds "${ended} - ${started}")
    file(GLOB reports ${work}/*.log ${work}/*.dmp ${user_reports})
    set(logs "")
    foreach(report ${reports})
        if(report MATCHES "\\.log$")
            file(READ ${report} text)
            string(APPEND logs "\n--- ${report}:\n${text}")
        endif()
    endforeach()
    if(NOT result STREQUAL "0")
        message(FATAL_ERROR "${program} ${arguments} ended with '${result}', not 0, after ${seconds} s.\n${output}${logs}")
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
    if(script AND NOT EXISTS ${work}/Script.txt)
        message(FATAL_ERROR "${program} ${arguments} ended before the player's click\n${output}")
    endif()
    if(NOT script AND EXISTS ${work}/Script.txt)
        message(FATAL_ERROR "${program} ${arguments} reached the player's click")
    endif()
    if(script)
        file(STRINGS ${work}/Script.txt seen)
        foreach(expected ${script})
            string(REGEX MATCH "^([a-z]+) (\\+?)([0-9]+)$" parsed "${expected}")
            set(key ${CMAKE_MATCH_1})
            set(at_least ${CMAKE_MATCH_2})
            set(value ${CMAKE_MATCH_3})
            set(found "")
            foreach(line ${seen})
                if(line MATCHES "^${key} (-?[0-9]+)$")
                    set(found ${CMAKE_MATCH_1})
                endif()
            endforeach()
            if(found STREQUAL "" OR (at_least AND found LESS value)
                    OR (NOT at_least AND NOT found EQUAL value))
                message(FATAL_ERROR "${program} ${arguments}: at the click ${key} was '${found}', "
                    "not ${expected}.\nScript.txt: ${seen}")
            endif()
        endforeach()
    endif()
    message(STATUS "${program} ${arguments}: ended with exit code 0 after ${seconds} s")
endfunction()

# At the click: frames presented, the device's window made and shown, the
# root frame with its BtnExit.
set(on_screen "presented +10;window 1;visible 1;root 1;btnexit 1")
run_client(plain ${SCRIPTED} "" TRUE "${on_screen}")
run_client(windowed ${SCRIPTED} "-windowed" TRUE "${on_screen};mode 2")
run_client(exit ${CLIENT} "-exit" FALSE "")
run_client(unknown ${SCRIPTED} "-foo;-windowed" TRUE "${on_screen}")
run_client(stalled_diagnostic ${SCRIPTED} "-windowed" TRUE "${on_screen};mode 2"
    VH_SCRIPT_DIAGNOSTIC_STALLS=1)
# A password given on the command line is found in none of the process's
# command lines (the one other local processes read among them) once the
# start-up has taken it.
# (Its last character is outside the ANSI code pages of Western Europe.)
run_client(password ${SCRIPTED} "-windowed;-password;Pw-r13-7c4e-quiet-ü한" TRUE
    "${on_screen};passwordline 0;passwordparams 0;passwordansi 0;passwordcrt 0"
    VH_SCRIPT_PASSWORD_REVERSED=한ü-teiuq-e4c7-31r-wP)
run_client(null_graphics ${NULLGR} "" TRUE "")
if(NOT EXISTS ${WORK}/null_graphics/NullGraphics.txt)
    message(FATAL_ERROR "${program} on the null back end wrote no NullGraphics.txt")
endif()
file(STRINGS ${WORK}/null_graphics/NullGraphics.txt null_calls REGEX "^calls [1-9][0-9]*$")
if(NOT null_calls)
    message(FATAL_ERROR "${program} on the null back end: the null back end was not used")
endif()
file(STRINGS ${WORK}/null_graphics/NullGraphics.txt null_alerts REGEX "^alerts 1$")
if(NOT null_alerts)
    message(FATAL_ERROR "${program} on the null back end did not show its one alert window")
endif()
