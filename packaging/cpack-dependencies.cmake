# Run by cpack before it makes the package: the version from git (version.sh), and the
# dependencies that dpkg-shlibdeps cannot see. The
# QML modules the views import (qmlimportscanner) and the files listed in runtime-files.txt are
# looked up in dpkg's database, and the packages that own them are added to Depends.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

execute_process(COMMAND ${CPACK_TAVRA_VERSION_SCRIPT} ${CPACK_TAVRA_SOURCE_DIR} ${CPACK_TAVRA_BASE_VERSION}
    OUTPUT_VARIABLE CPACK_PACKAGE_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Package version: ${CPACK_PACKAGE_VERSION}")

# dpkg-shlibdeps reads the target's libraries (and their shlibs) for the host architecture it is
# told; cpack runs it as a child of this process.
if(CPACK_TAVRA_DEB_ARCH)
    execute_process(COMMAND dpkg-architecture -a ${CPACK_TAVRA_DEB_ARCH} -qDEB_HOST_MULTIARCH
        OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND dpkg-architecture -a ${CPACK_TAVRA_DEB_ARCH} -qDEB_HOST_GNU_TYPE
        OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{DEB_HOST_ARCH} ${CPACK_TAVRA_DEB_ARCH})
    set(ENV{DEB_HOST_MULTIARCH} ${multiarch})
    set(ENV{DEB_HOST_GNU_TYPE} ${gnu_type})
endif()

set(files "")
set(import_args "")
foreach(dir IN LISTS CPACK_TAVRA_QML_IMPORT_PATHS)
    list(APPEND import_args -importPath ${dir})
endforeach()
execute_process(
    COMMAND ${CPACK_TAVRA_QMLIMPORTSCANNER} -rootPath ${CPACK_TAVRA_QML_SOURCES} ${import_args}
    OUTPUT_VARIABLE scan ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "qmlimportscanner failed (${status})")
endif()
string(JSON count LENGTH "${scan}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON path ERROR_VARIABLE no_path GET "${scan}" ${i} path)
    string(JSON plugin ERROR_VARIABLE no_plugin GET "${scan}" ${i} plugin)
    # The project's own modules are linked into the binary; only the system's are looked up.
    if(no_path OR no_plugin OR NOT EXISTS "${path}/lib${plugin}.so")
        continue()
    endif()
    list(APPEND files "${path}/lib${plugin}.so")
endforeach()

file(STRINGS ${CPACK_TAVRA_RUNTIME_FILES} listed REGEX "^[^#]")
foreach(entry IN LISTS listed)
    if(NOT IS_ABSOLUTE "${entry}")
        get_filename_component(entry "${CPACK_TAVRA_QT_PLUGINS_DIR}/${entry}" ABSOLUTE)
    endif()
    list(APPEND files "${entry}")
endforeach()

set(packages "")
foreach(file IN LISTS files)
    execute_process(COMMAND dpkg-query --search "${file}"
        OUTPUT_VARIABLE owner ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "No installed Debian package holds ${file}: ${error}")
    endif()
    # "libqt6opengl6:amd64: /usr/lib/...": the package name without its architecture.
    string(REGEX REPLACE "^([^:,]+).*" "\\1" owner "${owner}")
    list(APPEND packages "${owner}")
endforeach()
# polkitd judges the shell's rights to reboot and power off (without it the power page fails).
list(APPEND packages polkitd)
# udev makes the groups the unit gives the shell (input, render; video) and hands the display and
# the touch screen those groups; libinput learns of the touch screen from it.
list(APPEND packages udev)
list(REMOVE_DUPLICATES packages)
list(SORT packages)
list(JOIN packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Run-time dependencies found: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
