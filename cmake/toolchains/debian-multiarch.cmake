# Cross-building on Debian with multiarch: the target's libraries and development files are the
# ":<arch>" packages installed beside the build machine's own (dpkg --add-architecture), so the
# system root is "/" and only the multiarch library folder tells the two apart. Qt's code
# generators (moc, rcc, qmlcachegen, ...) are the build machine's. Included by the per-architecture
# files, which set TAVRA_DEB_ARCH, TAVRA_TRIPLET and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TAVRA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TAVRA_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TAVRA_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${TAVRA_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")

# Host tools from the build machine's Qt; its CMake packages are in its own multiarch folder.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
    OUTPUT_VARIABLE TAVRA_BUILD_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${TAVRA_BUILD_MULTIARCH}/cmake CACHE PATH "Its CMake packages")

# Tests of the target's binaries run under user-mode emulation. The target's dynamic loader is
# installed by its libc6 package in the usual place, so no binfmt and no -L are needed.
find_program(TAVRA_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(TAVRA_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRA_QEMU})
endif()
