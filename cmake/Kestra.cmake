# Project-wide build rules: warnings, static linking, and the helpers that every folder uses.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)

# Everything is linked statically: the product folder runs on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "")
add_link_options(-static -static-libgcc -static-libstdc++)

# The system's headers: wide API, Windows 7 and later, no min/max macros.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)

# Our own code compiles with warnings as errors; third-party code is imported prebuilt and keeps its own flags.
function(kestra_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers
                                             $<$<COMPILE_LANGUAGE:CXX>:-Wno-cast-function-type>)
endfunction()

# kestra_add_library(NAME [STATIC|SHARED|OBJECT|INTERFACE] SOURCES files... [LIBS targets...] [PUBLIC_INCLUDE dir])
function(kestra_add_library name)
    cmake_parse_arguments(ARG "STATIC;SHARED;OBJECT;INTERFACE" "PUBLIC_INCLUDE" "SOURCES;LIBS" ${ARGN})
    if(ARG_INTERFACE)
        add_library(${name} INTERFACE)
        if(ARG_LIBS)
            target_link_libraries(${name} INTERFACE ${ARG_LIBS})
        endif()
        if(ARG_PUBLIC_INCLUDE)
            target_include_directories(${name} INTERFACE ${ARG_PUBLIC_INCLUDE})
        endif()
        return()
    endif()
    set(kind STATIC)
    if(ARG_SHARED)
        set(kind SHARED)
    elseif(ARG_OBJECT)
        set(kind OBJECT)
    endif()
    add_library(${name} ${kind} ${ARG_SOURCES})
    kestra_warnings(${name})
    if(ARG_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
    if(ARG_PUBLIC_INCLUDE)
        target_include_directories(${name} PUBLIC ${ARG_PUBLIC_INCLUDE})
    endif()
endfunction()

# kestra_add_test(NAME SOURCES files... [LIBS targets...] [GUI] [TIMEOUT seconds] [LOCKS names...])
# One GoogleTest program, run as one ctest entry under Wine. LOCKS names what the programs of one run share and must
# not use at the same time: "clipboard" for the X display's clipboard, which every Wine server of the run follows.
function(kestra_add_test name)
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LOCKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kestra_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    # A program that reported a failure fails, whatever its exit code: one that crashes on the way out, after its
    # report, can leave Wine with a code that says nothing.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS unit
                                            FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
    if(ARG_GUI)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "KESTRA_NEEDS_DISPLAY=1")
    endif()
    if(ARG_LOCKS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
    endif()
endfunction()
