# The Qualcomm engine runs its tools from per-channel copies, <tool folder>/QCMM/CH<n>/; in the
# assembled tool folder each is a link to the stand-in program, which acts by the name it is run
# under.
set(_qcmm_tools QSaharaServer.exe fh_loader.exe Imgpush.exe Portflip.exe)
foreach(_ch RANGE 1 10)
    set(_dir ${NALVIO_TOOL_DIR}/QCMM/CH${_ch})
    add_custom_command(TARGET standin_tool POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir})
    foreach(_tool ${_qcmm_tools})
        add_custom_command(TARGET standin_tool POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:standin_tool> ${_dir}/${_tool})
    endforeach()
endforeach()
