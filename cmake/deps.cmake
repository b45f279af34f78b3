# The third-party libraries that scripts/deps builds, as imported static targets. KESTRA_DEPS_PREFIX names the
# installed tree (the last line that scripts/deps prints); without it, the script runs here.

if(NOT KESTRA_DEPS_PREFIX)
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/deps OUTPUT_VARIABLE deps_output
                    RESULT_VARIABLE deps_result)
    if(NOT deps_result EQUAL 0)
        message(FATAL_ERROR "scripts/deps failed; its messages are above")
    endif()
    string(STRIP "${deps_output}" deps_output)
    string(REGEX REPLACE ".*\n" "" deps_output "${deps_output}")
    set(KESTRA_DEPS_PREFIX ${deps_output} CACHE PATH "Where scripts/deps installed the third-party libraries")
endif()

# kestra_import_dep(TARGET LIBRARY [INCLUDE folder] [LINK libraries...] [DEFINES definitions...])
# LIBRARY is a file in the prefix's lib/; INCLUDE a folder under its include/; LINK what the library itself needs.
function(kestra_import_dep target library)
    cmake_parse_arguments(ARG "" "INCLUDE" "LINK;DEFINES" ${ARGN})
    set(file ${KESTRA_DEPS_PREFIX}/lib/${library})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing: run scripts/deps and pass its last line as KESTRA_DEPS_PREFIX")
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${file}
                                               INTERFACE_INCLUDE_DIRECTORIES ${KESTRA_DEPS_PREFIX}/include/${ARG_INCLUDE})
    if(ARG_LINK)
        set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${ARG_LINK})
    endif()
    if(ARG_DEFINES)
        set_property(TARGET ${target} PROPERTY INTERFACE_COMPILE_DEFINITIONS ${ARG_DEFINES})
    endif()
endfunction()

set(deps_lib ${KESTRA_DEPS_PREFIX}/lib)

kestra_import_dep(dep::tinyxml libtinyxml.a INCLUDE tinyxml DEFINES TIXML_USE_STL)
# The standard library comes first on the link line: it calls into the VM.
kestra_import_dep(dep::squirrel libsqstdlib.a INCLUDE squirrel LINK ${deps_lib}/libsquirrel.a)
kestra_import_dep(dep::dlmalloc libdlmalloc.a INCLUDE dlmalloc)
kestra_import_dep(dep::ircclient libircclient.a INCLUDE libircclient LINK ws2_32)
# The interface's headers: windll/decs.h, which brings unzip.h and windll/structs.h.
kestra_import_dep(dep::unzip libunzip.a INCLUDE unzip DEFINES WINDLL)
# The front end, then the encoder with its decoder that it calls. Whoever links the front end defines
# lame_frontend_exit (see platform/lame/frontend.h).
kestra_import_dep(dep::lame liblamefrontend.a INCLUDE lame LINK ${deps_lib}/libmp3lame.a)

kestra_import_dep(GTest::gtest libgtest.a)
kestra_import_dep(GTest::gtest_main libgtest_main.a LINK GTest::gtest)
kestra_import_dep(GTest::gmock libgmock.a LINK GTest::gtest)
kestra_import_dep(GTest::gmock_main libgmock_main.a LINK GTest::gmock)

# The licence texts of everything linked into the product travel with it.
install(DIRECTORY ${KESTRA_DEPS_PREFIX}/licenses/ DESTINATION licenses PATTERN googletest.txt EXCLUDE)
