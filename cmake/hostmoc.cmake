# Included after project() in a cross build: Qt5::moc is the build machine's moc.
if(TAMSEL_HOST_MOC AND NOT TARGET Qt5::moc)
    add_executable(Qt5::moc IMPORTED GLOBAL)
    set_target_properties(Qt5::moc PROPERTIES IMPORTED_LOCATION ${TAMSEL_HOST_MOC})
endif()
