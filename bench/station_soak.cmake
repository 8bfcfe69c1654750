target_link_libraries(bench_station_soak PRIVATE station app_lib)
target_compile_definitions(bench_station_soak PRIVATE NALVIO_TOOL_DIR="${NALVIO_TOOL_DIR}"
                                                      NALVIO_BINARY_DIR="${CMAKE_BINARY_DIR}")
if(NALVIO_STANDIN_TARGETS)
    add_dependencies(bench_station_soak ${NALVIO_STANDIN_TARGETS})
endif()
