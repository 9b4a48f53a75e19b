find_package(benchmark REQUIRED)
# One benchmark binary per source file in bench/ (bench/engine_frame.cpp -> bench_engine_frame).
file(GLOB _bench_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
foreach(f ${_bench_srcs})
  get_filename_component(n ${f} NAME_WE)
  add_executable(bench_${n} ${f})
  target_link_libraries(bench_${n} PRIVATE skybeat_game benchmark::benchmark)
  target_compile_definitions(bench_${n} PRIVATE SKYBEAT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endforeach()
