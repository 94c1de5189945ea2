// The object that carries the test programs' precompiled header (see
// vh_test_options in cmake/vh.cmake); it defines nothing.
