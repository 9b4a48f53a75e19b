# Android (docs/android.md): the libraries were installed per ABI under SKYBEAT_ANDROID_DEPS; pkg-config
# and find_package look only there, and GLES/EGL come from the NDK itself.
set(SKYBEAT_ANDROID_DEPS "" CACHE PATH "Android only: prefix holding <abi>/{include,lib} of the native libraries")
if(ANDROID)
  set(_abi_prefix "${SKYBEAT_ANDROID_DEPS}/${ANDROID_ABI}")
  set(ENV{PKG_CONFIG_LIBDIR} "${_abi_prefix}/lib/pkgconfig:${_abi_prefix}/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  list(APPEND CMAKE_FIND_ROOT_PATH "${_abi_prefix}")
  list(APPEND CMAKE_PREFIX_PATH "${_abi_prefix}")
endif()
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(Threads REQUIRED)
find_package(glm REQUIRED)
# Elsewhere than on Android (where the libraries are built static) the audio mixer, the font
# renderer and libcurl are opened when first used (engine/base/shared_library.h): only their headers
# are used here, so a headless run or a tool does not load the fifty libraries they bring.
if(ANDROID)
  set(SKYBEAT_LAZY_LIBS 0)
else()
  set(SKYBEAT_LAZY_LIBS 1)
endif()
if(SKYBEAT_LAZY_LIBS)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
  pkg_check_modules(SDL2_LAZY REQUIRED SDL2_mixer SDL2_ttf libcurl)
else()
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_mixer SDL2_ttf SDL2_image)
endif()
if(ANDROID)
  add_library(PkgConfig::GLES INTERFACE IMPORTED)
  set_target_properties(PkgConfig::GLES PROPERTIES INTERFACE_LINK_LIBRARIES "GLESv3;EGL;android;log")
else()
  pkg_check_modules(GLES REQUIRED IMPORTED_TARGET glesv2 egl)
endif()
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# Your own music: beat tracking (aubio), decoding with MP3 from libsndfile 1.1, song tags (TagLib).
# Elsewhere than on Android (where the libraries are built static) aubio is opened at run time
# (game/content/aubio_loader.h): only its headers are used here.
pkg_check_modules(MUSIC REQUIRED IMPORTED_TARGET sndfile>=1.1 taglib)
pkg_check_modules(AUBIO REQUIRED IMPORTED_TARGET aubio)

add_library(skybeat_deps INTERFACE)
target_link_libraries(skybeat_deps INTERFACE
  PkgConfig::SDL2 PkgConfig::GLES PkgConfig::BULLET PkgConfig::SQLITE
  nlohmann_json::nlohmann_json glm::glm Threads::Threads)
if(SKYBEAT_LAZY_LIBS)
  target_include_directories(skybeat_deps SYSTEM INTERFACE ${SDL2_LAZY_INCLUDE_DIRS})
  target_link_libraries(skybeat_deps INTERFACE ${CMAKE_DL_LIBS})
else()
  target_link_libraries(skybeat_deps INTERFACE PkgConfig::CURL)
endif()
target_compile_definitions(skybeat_deps INTERFACE SKYBEAT_LAZY_LIBS=${SKYBEAT_LAZY_LIBS})
# Bullet and glm headers are not ours: keep their warnings out of our -Wall build.
get_target_property(_bullet_inc PkgConfig::BULLET INTERFACE_INCLUDE_DIRECTORIES)
if(_bullet_inc)
  target_include_directories(skybeat_deps SYSTEM INTERFACE ${_bullet_inc})
endif()
target_compile_definitions(skybeat_deps INTERFACE GLM_FORCE_RADIANS GLM_ENABLE_EXPERIMENTAL)
