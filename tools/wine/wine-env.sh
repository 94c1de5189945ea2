# Sourced by the run, test and bench commands: starts a private X server and
# Wine server and stops exactly those on exit, whatever happened.
#   wine_env_start <prefix-folder>
# sets DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, WINE_D3D_CONFIG and
# WINE64.
#
# A new prefix (or one an older set-up made) is made ready first, and
# finished (every Wine process of its making ended) before anything runs in
# it: Wine's crash dialog off, windows unmanaged, Wine's ALSA sound driver.
# Sound goes to the ALSA file sink (vh_alsa_sink below): the default ALSA
# device writes what it plays into the file that VH_ALSA_CAPTURE names
# (nothing kept when unset), so a test can hear what it played.
#
# VH_DISPLAY=:N uses that X server (one that shows the windows, say) in place
# of a private one. The private one is Xvfb on a display number it picks for
# itself: it takes the first free number, holding that number's lock file, and
# reports it once it accepts connections, so two commands started at once, or
# another X server, never get the same number.
#
# VH_JOBS: how many compile jobs the builds run at once (default: every core).

WINE64=/usr/lib/wine/wine64
WINESERVER64=/usr/lib/wine/wineserver64
VH_JOBS=${VH_JOBS:-$(nproc)}
_vh_xvfb_pid=
_vh_wineserver_started=

wine_env_stop() {
    if [ -n "$_vh_wineserver_started" ]; then
        "$WINESERVER64" -k 2>/dev/null || true
        "$WINESERVER64" -w 2>/dev/null || true
        _vh_wineserver_started=
    fi
    if [ -n "$_vh_xvfb_pid" ]; then
        kill "$_vh_xvfb_pid" 2>/dev/null || true
        wait "$_vh_xvfb_pid" 2>/dev/null || true
        _vh_xvfb_pid=
    fi
}

# Starts Xvfb and sets DISPLAY; 1 with Xvfb's own words when it cannot.
_vh_xvfb_start() {
    local numberfile log number= i
    numberfile=$(mktemp "${TMPDIR:-/tmp}/vh-xvfb-display.XXXXXX")
    log=$(mktemp "${TMPDIR:-/tmp}/vh-xvfb-log.XXXXXX")
    # -displayfd: Xvfb chooses the number and writes it, with a line end,
    # when it is ready.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numberfile" >"$log" 2>&1 &
    _vh_xvfb_pid=$!
    for i in $(seq 1 300); do
        if grep -q '^[0-9][0-9]*$' "$numberfile" 2>/dev/null; then
            number=$(head -n 1 "$numberfile")
            break
        fi
        kill -0 "$_vh_xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ]; then
        echo "Xvfb failed to start; its output:" >&2
        sed 's/^/  /' "$log" >&2
        kill "$_vh_xvfb_pid" 2>/dev/null
        wait "$_vh_xvfb_pid" 2>/dev/null
        _vh_xvfb_pid=
        rm -f "$numberfile" "$log"
        return 1
    fi
    rm -f "$numberfile" "$log"
    export DISPLAY=":$number"
    echo "wine: X server Xvfb on display $DISPLAY"
}

# The set-up of a test prefix; a prefix whose .vh-prefix file holds another
# number (or none: made by an older set-up) is set up again, and the file is
# written only once every step succeeded.
VH_PREFIX_VERSION=3

# Sound drivers Wine would try besides ALSA: off, so that no program looks
# for a device that is not there (the search prints pages of errors, and a
# driver can hold it up). Also in WINEDLLOVERRIDES, which holds before the
# prefix's registry exists. ALSA's default device is the file sink.
_VH_NO_SOUND_DRIVERS="winepulse.drv,wineoss.drv,winecoreaudio.drv="

# The ALSA file sink, for every program started after it (Wine's ALSA driver
# included):
#   vh_alsa_sink <folder>
# writes <folder>/asound.conf and points ALSA_CONFIG_PATH at the system's
# configuration followed by it. Its default device converts what is played
# to 16-bit little-endian PCM, 44100 Hz, stereo (interleaved, left first)
# and writes it, raw and without a header, into the file named by the
# environment variable VH_ALSA_CAPTURE when the device is opened (a new
# opening starts the file again); without the variable it goes to
# /dev/null. VH_ALSA_RATE sets another rate: ALSA's own rate conversion
# here is linear interpolation, which dulls high frequencies and shifts
# them by a fraction of a sample, so a test program whose player mixes at
# another rate (Wine's DirectSound mixes at the device's 48000 Hz) captures
# at that rate. Nothing is paced: the sink takes data faster than real time,
# so a capture tells what was played, never how long it took. Tests set
# VH_ALSA_CAPTURE per test program (CTest's ENVIRONMENT property) and read
# the file once the player has closed the device (testsupport/alsacapture.h).
vh_alsa_sink() {
    local folder=$1
    mkdir -p "$folder" || return 1
    cat >"$folder/asound.conf.tmp" <<'ALSA' || return 1
pcm.!default {
    type plug
    slave {
        pcm "vh_capture"
        format S16_LE
        rate {
            @func igetenv
            vars [ VH_ALSA_RATE ]
            default 44100
        }
        channels 2
    }
}
pcm.vh_capture {
    type file
    slave.pcm "null"
    file {
        @func getenv
        vars [ VH_ALSA_CAPTURE ]
        default "/dev/null"
    }
    format "raw"
}
ALSA
    mv -f "$folder/asound.conf.tmp" "$folder/asound.conf" || return 1
    export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$folder/asound.conf"
}

_vh_reg_add() {
    "$WINE64" reg add "$@" /f </dev/null >/dev/null 2>&1
}

# Makes or updates the prefix with no Wine server of ours running, then waits
# until every Wine process of it has ended and the server has saved the
# registry and exited: no test then shares the machine with the prefix's
# making (its services starting, its set-up programs, its registry flush).
_vh_prefix_setup() {
    local prefix=$1
    if [ -e "$prefix/system.reg" ]; then
        echo "wine: updating the Wine prefix $prefix (once)"
    else
        echo "wine: creating the Wine prefix $prefix (once; about a minute)"
    fi
    "$WINE64" wineboot --init </dev/null >/dev/null 2>&1
    # Wine's crash dialog would wait for a click under Xvfb for ever;
    # without a window manager, hiding or destroying a managed window waits
    # two seconds for one to answer: windows stay unmanaged; sound through
    # ALSA only (set here once, before any test runs, so that a new prefix
    # and a reused one look for sound devices alike).
    _vh_reg_add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 &&
        _vh_reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N &&
        _vh_reg_add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d alsa || {
        echo "wine: the Wine prefix $prefix is unusable" >&2
        return 1
    }
    # The server of the set-up is not persistent: it ends with the last
    # process. One that does not end (another command's persistent server
    # on this prefix) is not waited for past five minutes, and the set-up
    # is then done again next time.
    if ! timeout 300 "$WINESERVER64" -w; then
        echo "wine: the Wine server of $prefix did not end after its set-up" >&2
        return 0
    fi
    rm -f "$prefix/.vh-ready" "$prefix/.vh-unmanaged"
    echo "$VH_PREFIX_VERSION" >"$prefix/.vh-prefix"
}

wine_env_start() {
    local prefix=$1
    trap wine_env_stop EXIT
    trap 'exit 130' INT TERM

    if [ -n "${VH_DISPLAY:-}" ]; then
        export DISPLAY=$VH_DISPLAY
        echo "wine: X server on display $DISPLAY (VH_DISPLAY)"
    else
        _vh_xvfb_start || return 1
    fi

    mkdir -p "$prefix" || return 1
    prefix=$(cd "$prefix" && pwd)
    export WINEPREFIX=$prefix
    export WINEDEBUG=${WINEDEBUG:--all}
    # Wine's Direct3D runs each device's commands on the calling thread, not
    # on a command thread of its own: that thread and the caller spin waiting
    # for each other, and on two cores shared with other programs they spent
    # most of a run doing so (the Direct3D test program: 19 s against 4.5 s).
    # WINE_D3D_CONFIG=csmt=0x1 keeps the thread.
    export WINE_D3D_CONFIG=${WINE_D3D_CONFIG:-csmt=0x0}
    # No menu entries: Wine's menu builder would write the shortcuts that
    # programs make into this machine's desktop menus, and it lingers with
    # the handles of the program that started it.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;$_VH_NO_SOUND_DRIVERS"
    vh_alsa_sink "$prefix/vh-alsa" || return 1
    if [ "$(cat "$prefix/.vh-prefix" 2>/dev/null)" != "$VH_PREFIX_VERSION" ]; then
        _vh_prefix_setup "$prefix" || return 1
    fi
    # A server that another command (a run beside this one on the same
    # build folder) already keeps for this prefix is used as it is, and left
    # to that command to end.
    if "$WINESERVER64" -p 2>/dev/null; then
        _vh_wineserver_started=1
    elif "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1; then
        echo "wine: using the Wine server another command keeps for $prefix"
    else
        echo "wine: the Wine server did not start" >&2
        return 1
    fi
    # Starts Wine's own services here, with no standard handles: services
    # started by a test program would inherit its output pipe and keep CTest
    # waiting on it.
    "$WINE64" wineboot </dev/null >/dev/null 2>&1 || true
    # The desktop, likewise: started here by the keeper, which holds it open
    # until the server ends (tools/wine/winekeep/winekeep.c says why).
    if [ -n "$_vh_wineserver_started" ]; then
        _vh_desktop_keep "$prefix"
    fi
}

_vh_winekeep_source=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/winekeep/winekeep.c

# Builds the keeper into the prefix when missing or older than its source,
# starts it and waits for the desktop; a run without it still works (only
# slower to report), so a failure here is said and passed over.
_vh_desktop_keep() {
    local prefix=$1 keeper=$1/vh-winekeep.exe ready=$1/.vh-desktop-ready i
    if [ ! -x "$keeper" ] || [ "$_vh_winekeep_source" -nt "$keeper" ]; then
        if ! x86_64-w64-mingw32-gcc -O2 -municode -mwindows -o "$keeper.tmp" \
            "$_vh_winekeep_source" 2>/dev/null || ! mv -f "$keeper.tmp" "$keeper"; then
            echo "wine: the desktop keeper did not build; going on without it" >&2
            rm -f "$keeper.tmp"
            return 0
        fi
    fi
    rm -f "$ready"
    "$WINE64" "$keeper" "Z:$ready" </dev/null >/dev/null 2>&1 &
    for i in $(seq 1 300); do
        [ -e "$ready" ] && return 0
        sleep 0.1
    done
    echo "wine: the desktop keeper did not report the desktop; going on" >&2
}

# Configures and builds targets of the 64-bit build in $build/x86_64.
#   vh_build_x86_64 <source root> <build folder> <targets...>
# VH_PROGRAM_KEY_FILE, when set, gives the build its program key (the
# configure setting of the same name).
vh_build_x86_64() {
    local root=$1 build=$2
    shift 2
    echo "== building $* (x86_64, $VH_JOBS jobs)"
    local key=()
    [ -z "${VH_PROGRAM_KEY_FILE:-}" ] || key=(-DVH_PROGRAM_KEY_FILE="$VH_PROGRAM_KEY_FILE")
    cmake -S "$root" -B "$build/x86_64" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${key[@]}" >/dev/null
    cmake --build "$build/x86_64" -j "$VH_JOBS" --target "$@"
}

# The end of a run of the client in the private X server (tools/run.sh,
# tools/realm/play.sh): a picture of its window when VH_SCREENSHOT names a
# file, then its window closed as a player's click on the close box would
# (the window manager's request, not a kill); stopped when it has not ended
# 60 s after that.
#   vh_close_client <client pid> <python> <source root> [take the picture: 1/0]
vh_close_client() {
    local client=$1 py=$2 root=$3 shoot=${4:-1}
    if [ "$shoot" = 1 ] && kill -0 "$client" 2>/dev/null && [ -n "${VH_SCREENSHOT:-}" ]; then
        if timeout 40 "$py" "$root/tools/wine/xwindow.py" shot Varnholt "$VH_SCREENSHOT"; then
            echo "== saved the client's window in $VH_SCREENSHOT"
        else
            echo "(no screenshot: the client has no window)"
        fi
    fi
    kill -0 "$client" 2>/dev/null || return 0
    echo "== closing the client's window"
    "$py" "$root/tools/wine/xclose.py" Varnholt || echo "(no window to close)"
    for _ in $(seq 600); do
        kill -0 "$client" 2>/dev/null || return 0
        sleep 0.1
    done
    echo "== the client did not end within 60 s of the close: stopping it"
    "$WINE64" taskkill /f /im Vh.exe >/dev/null 2>&1 || kill "$client"
}

# Says how the client ended: its time, exit code and any crash report it
# wrote (since the marker file) in its data folder: the program's folder, or
# a folder inside the Wine prefix.
#   vh_report_client <exit code> <seconds> <marker file> <program folder>
vh_report_client() {
    local code=$1 seconds=$2 marker=$3 folder=$4 reports
    echo "Vh.exe ended after $seconds s with exit code $code."
    reports=$(find "$folder" "$WINEPREFIX/drive_c" -newer "$marker" -type f \
                   \( -name Brennick.log -o -name Crash.dmp \) 2>/dev/null || true)
    if [ -n "$reports" ]; then
        echo "It wrote a crash report:"
        echo "$reports" | sed 's/^/  /'
    fi
    if [ "$code" -eq 0 ]; then
        echo "It ran its start-up, its window and its shut-down and ended normally."
    else
        echo "It failed: a normal run ends with exit code 0."
    fi
}
