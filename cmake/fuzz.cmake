# libFuzzer targets: one per source in fuzz/ (fuzz/content_parse.cpp -> fuzz_content_parse).
# The fuzz build makes only the engine, the content reader and these targets.
file(GLOB _fuzz_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
foreach(f ${_fuzz_srcs})
  get_filename_component(n ${f} NAME_WE)
  add_executable(fuzz_${n} ${f})
  target_compile_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${n} PRIVATE -fsanitize=fuzzer,address,undefined)
  skybeat_libraries_for(_libs ${f})
  target_link_libraries(fuzz_${n} PRIVATE ${_libs})
endforeach()
