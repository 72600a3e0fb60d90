# 32-bit x86 Linux, built on amd64 Debian: the i686 cross compiler, the i386 Qt of
# Debian's multiarch packages (qtbase5-dev:i386), and the build machine's own moc,
# whose output does not depend on the target.
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# The i386 libraries live beside the amd64 ones, not in the cross compiler's own tree.
set(TAMSEL_TARGET_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(CMAKE_PREFIX_PATH ${TAMSEL_TARGET_LIBDIR}/cmake)
set(Qt5_DIR ${TAMSEL_TARGET_LIBDIR}/cmake/Qt5 CACHE PATH "Qt 5 for the target")
set(CMAKE_FIND_ROOT_PATH /usr/${CMAKE_LIBRARY_ARCHITECTURE} /usr/i686-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would name the build machine's amd64 libraries: only the target's count.
set(ENV{PKG_CONFIG_LIBDIR} ${TAMSEL_TARGET_LIBDIR}/pkgconfig:/usr/share/pkgconfig)
foreach(kind EXE SHARED MODULE)
    # Qt's own dependencies are found at link time in the same folder.
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${TAMSEL_TARGET_LIBDIR}")
endforeach()

# moc runs on the build machine: Debian's amd64 one, which the i386 Qt would also
# name. Qt's configuration keeps a Qt5::moc that exists before it is loaded.
set(TAMSEL_HOST_MOC /usr/lib/qt5/bin/moc CACHE FILEPATH "moc that runs on the build machine")
set(QT_MOC_EXECUTABLE ${TAMSEL_HOST_MOC})
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/hostmoc.cmake)
