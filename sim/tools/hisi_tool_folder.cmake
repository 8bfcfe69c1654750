# The NB-IoT and burner tool folders of build/tool, filled with the stand-in under the tools'
# names: NB-IoT/<n>/UEUpdaterCLI/UEUpdater<n>.exe, NB-IoT/<n>/NV40_H/SsbUpdater/SsbLoader<n>.exe
# with the two SSB images, HIS/<n>/hiburn<n>.exe (channels 1 to 4).
set(_hisi_outputs)
set(_hisi_commands)
foreach(_n RANGE 1 4)
    set(_nb ${NALVIO_TOOL_DIR}/NB-IoT/${_n})
    set(_his ${NALVIO_TOOL_DIR}/HIS/${_n})
    list(APPEND _hisi_commands
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_nb}/UEUpdaterCLI ${_nb}/NV40_H/SsbUpdater ${_his}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:standin_tool> ${_nb}/UEUpdaterCLI/UEUpdater${_n}.exe
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:standin_tool> ${_nb}/NV40_H/SsbUpdater/SsbLoader${_n}.exe
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:standin_tool> ${_his}/hiburn${_n}.exe
        COMMAND ${CMAKE_COMMAND} -E touch ${_nb}/NV40_H/ssb-NV40-H.bin ${_nb}/NV40_H/ssb-NV40-R.bin)
endforeach()
add_custom_target(hisi_tool_folder ALL ${_hisi_commands}
    DEPENDS standin_tool
    COMMENT "NB-IoT and HIS tool folders with the stand-ins")
list(APPEND NALVIO_STANDIN_TARGETS hisi_tool_folder)
