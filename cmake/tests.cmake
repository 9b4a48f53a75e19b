find_package(GTest REQUIRED)
# The shared MIDI corpus lives beside the checkout; tests skip when it is absent.
set(SKYBEAT_MIDI_CORPUS "" CACHE PATH "Folder of the shared MIDI test corpus")
if(NOT SKYBEAT_MIDI_CORPUS)
  foreach(_c ${PROJECT_SOURCE_DIR}/../shared/midi-corpus ${PROJECT_SOURCE_DIR}/../../shared/midi-corpus /work/shared/midi-corpus)
    if(EXISTS ${_c} AND NOT SKYBEAT_MIDI_CORPUS)
      set(SKYBEAT_MIDI_CORPUS ${_c})
    endif()
  endforeach()
endif()
include(GoogleTest)
# One test binary per folder under tests/ (tests/engine/tween -> test_engine_tween).
file(GLOB_RECURSE _test_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*_test.cpp)
set(_dirs)
foreach(f ${_test_srcs})
  get_filename_component(d ${f} DIRECTORY)
  list(APPEND _dirs ${d})
endforeach()
list(REMOVE_DUPLICATES _dirs)
foreach(d ${_dirs})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${d})
  string(REPLACE "/" "_" tname "test_${rel}")
  file(GLOB _s CONFIGURE_DEPENDS ${d}/*.cpp)
  add_executable(${tname} ${_s})
  target_link_libraries(${tname} PRIVATE skybeat_game GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${tname} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${tname} PRIVATE
    SKYBEAT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SKYBEAT_BINARY_DIR="${PROJECT_BINARY_DIR}"
    SKYBEAT_CORPUS_DIR="${SKYBEAT_MIDI_CORPUS}")
  gtest_discover_tests(${tname} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;SKYBEAT_USER_DIR=${PROJECT_BINARY_DIR}/test-user;SKYBEAT_DATA_DIR=${PROJECT_SOURCE_DIR}/assets")
endforeach()
