find_package(benchmark REQUIRED)
# One benchmark binary per source file in bench/ (bench/engine_frame.cpp -> bench_engine_frame).
file(GLOB _bench_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
foreach(f ${_bench_srcs})
  get_filename_component(n ${f} NAME_WE)
  add_executable(bench_${n} ${f})
  skybeat_libraries_for(_libs ${f})
  target_link_libraries(bench_${n} PRIVATE ${_libs} benchmark::benchmark)
  target_compile_definitions(bench_${n} PRIVATE SKYBEAT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endforeach()
# The content reader is compared with libsmf (Debian libsmf-dev) when it is there.
pkg_check_modules(SMF IMPORTED_TARGET smf)
if(SMF_FOUND)
  target_link_libraries(bench_content_reader PRIVATE PkgConfig::SMF)
  target_compile_definitions(bench_content_reader PRIVATE SKYBEAT_HAVE_LIBSMF=1)
  # The libsmf side of bench/tools/content_whole_process.sh.
  add_executable(bench_smf_count ${PROJECT_SOURCE_DIR}/bench/tools/smf_count.c)
  target_link_libraries(bench_smf_count PRIVATE PkgConfig::SMF)
endif()
