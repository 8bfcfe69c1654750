# The shell holds the station object; the tool folder gets the default INI files it starts with
# (copied when missing or when the default is newer, so settings changed in build/tool stay).
target_link_libraries(app_lib PUBLIC station)
file(GLOB _default_inis CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/ini/*.ini)
set(_tool_inis)
foreach(_ini ${_default_inis})
    get_filename_component(_name ${_ini} NAME)
    add_custom_command(OUTPUT ${NALVIO_TOOL_DIR}/${_name}
        COMMAND ${CMAKE_COMMAND} -E copy ${_ini} ${NALVIO_TOOL_DIR}/${_name}
        DEPENDS ${_ini}
        COMMENT "Default ${_name} for the tool folder")
    list(APPEND _tool_inis ${NALVIO_TOOL_DIR}/${_name})
endforeach()
add_custom_target(tool_default_inis ALL DEPENDS ${_tool_inis})
add_dependencies(app_lib tool_default_inis)
# Every engine of the page (one library per folder of engines/).
file(GLOB _app_engine_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engines/*)
foreach(_dir ${_app_engine_dirs})
    if(IS_DIRECTORY ${_dir})
        get_filename_component(_name ${_dir} NAME)
        target_link_libraries(app_lib PUBLIC engine_${_name})
    endif()
endforeach()
