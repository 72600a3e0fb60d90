# Suites that start QtWebEngine need an X display. Each gets an X server of its own,
# from its own display number up, so that suites started together do not race for one.
find_program(TAMSEL_XVFB_RUN xvfb-run)
set_property(GLOBAL PROPERTY TAMSEL_NEXT_DISPLAY 120)

# tamsel_add_xvfb_test(<test name> <target> [SCREEN <WxHxD>] [ARGS <arguments>...])
# Adds nothing when xvfb-run is missing. The tests carry the label "display".
function(tamsel_add_xvfb_test name target)
    if(NOT TAMSEL_XVFB_RUN)
        message(STATUS "xvfb-run not found: ${name} is built but not run")
        return()
    endif()
    cmake_parse_arguments(arg "" "SCREEN" "ARGS" ${ARGN})
    get_property(display GLOBAL PROPERTY TAMSEL_NEXT_DISPLAY)
    math(EXPR next "${display} + 10")
    set_property(GLOBAL PROPERTY TAMSEL_NEXT_DISPLAY ${next})
    set(server)
    if(arg_SCREEN)
        set(server -s "-screen 0 ${arg_SCREEN}")
    endif()
    add_test(NAME ${name}
             COMMAND ${TAMSEL_XVFB_RUN} -a -n ${display} ${server} $<TARGET_FILE:${target}> ${arg_ARGS})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS display TIMEOUT 120)
endfunction()
