# Run by cpack after it has written the package (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives every package with shared objects under usr/lib a postinst and a postrm that run
# ldconfig. Lexora's libraries are private: they lie in usr/lib/lexora, outside the linker's
# search path, and are found through the program's run path (the capture engine and its recogniser
# module are loaded by path), so ldconfig has nothing to do for them. The package is written again
# without those two scripts, as long as they hold nothing but the ldconfig call.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
    endif()
    foreach(script postinst postrm)
        set(path "${tree}/DEBIAN/${script}")
        if(NOT EXISTS "${path}")
            continue()
        endif()
        file(READ "${path}" text)
        string(REGEX REPLACE "#![^\n]*\n|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi|[ \t\n]" "" rest "${text}")
        if(NOT rest STREQUAL "")
            message(FATAL_ERROR "${script} of ${package} does more than run ldconfig:\n${text}")
        endif()
        file(REMOVE "${path}")
    endforeach()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${package}"
                    OUTPUT_QUIET RESULT_VARIABLE result)
    file(REMOVE_RECURSE "${tree}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not write ${package} again")
    endif()
endforeach()
