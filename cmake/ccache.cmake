# Compiles through ccache when it is installed, so that a second build of the
# same sources (another build folder, another clone in another folder, the run
# command after the test command) takes its objects from the cache.
#
# Paths under the source root are hashed relative to the build folder
# (CCACHE_BASEDIR), and every file name the compiler writes into an object is
# relative to the source root (vh_file_prefix_map below), so an object does not
# depend on where the clone lies. The sloppiness lets the cache serve the test
# programs' precompiled header. Depend mode takes the headers an object was
# made from out of the compiler's dependency file (Ninja always asks for one)
# instead of running the preprocessor once more for every object that is not
# in the cache yet, which a build from a cold cache paid on each object.
#
#   include(<root>/cmake/ccache.cmake)    after project(), with VH_SOURCE_ROOT set
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(vh_launcher env CCACHE_BASEDIR=${VH_SOURCE_ROOT} CCACHE_DEPEND=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${vh_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${vh_launcher})
endif()

# "-ffile-prefix-map" options that make the names in __FILE__ and in the debug
# information relative to the source root ("base/rtl/array.h"), whether the
# compiler sees absolute paths or, through ccache, paths relative to the build
# folder (where the compiler runs).
file(RELATIVE_PATH vh_root_from_build ${CMAKE_BINARY_DIR} ${VH_SOURCE_ROOT})
string(REGEX REPLACE "/$" "" vh_root_from_build "${vh_root_from_build}")
set(vh_file_prefix_map -ffile-prefix-map=${VH_SOURCE_ROOT}/=)
if(vh_root_from_build)
    list(APPEND vh_file_prefix_map -ffile-prefix-map=${vh_root_from_build}/=)
endif()
