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
# Every test sees these, so a build folder anywhere (also outside the checkout) finds the game data and
# never touches a player's own folder. tests/engine/services/test_environment_test.cpp checks that each arrives.
set(SKYBEAT_TEST_ENVIRONMENT
  SKYBEAT_TEST_ENV=ctest
  SDL_VIDEODRIVER=offscreen
  SDL_AUDIODRIVER=dummy
  SKYBEAT_USER_DIR=${PROJECT_BINARY_DIR}/test-user
  SKYBEAT_DATA_DIR=${PROJECT_SOURCE_DIR}/assets)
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
  # Each links only what its sources include (tests/engine/tween: the tween module and what it uses).
  file(GLOB _h CONFIGURE_DEPENDS ${d}/*.h)
  skybeat_libraries_for(_libs ${_s} ${_h})
  target_link_libraries(${tname} PRIVATE ${_libs} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${tname} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Some tests run the programs themselves; building any test builds them too.
  foreach(_prog skybeat skybeat-content)
    if(TARGET ${_prog})
      add_dependencies(${tname} ${_prog})
    endif()
  endforeach()
  target_compile_definitions(${tname} PRIVATE
    SKYBEAT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SKYBEAT_BINARY_DIR="${PROJECT_BINARY_DIR}"
    SKYBEAT_CORPUS_DIR="${SKYBEAT_MIDI_CORPUS}")
  # Discovery flattens PROPERTIES into one list, so ENVIRONMENT given there keeps only its first
  # entry. Instead, a script run after the discovered tests are added sets the whole list on each.
  gtest_discover_tests(${tname} DISCOVERY_TIMEOUT 60)
  set(_env_script ${PROJECT_BINARY_DIR}/${tname}_environment.cmake)
  file(WRITE ${_env_script}
    "foreach(t IN LISTS ${tname}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT [==[${SKYBEAT_TEST_ENVIRONMENT}]==])\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_script})
endforeach()
