# Opening and decoding arbitrary bytes as a sound file: the duration probe, RenderFile, Run and
# a bounded render through the manual backend, with no crash, hang or sanitizer report. The
# engine's sources are compiled into the target so libFuzzer sees their branches.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  file(GLOB fuzz_decode_engine CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/audio/*.cpp)
  add_executable(fuzz_decode ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_decode.cpp ${fuzz_decode_engine}
                 ${PROJECT_SOURCE_DIR}/src/platform/background_thread.cpp)
  target_include_directories(fuzz_decode PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(fuzz_decode PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_decode PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_decode PRIVATE Qt6::Core PkgConfig::FFMPEG PkgConfig::SDL2
                        PkgConfig::PULSE PkgConfig::MPG123 PkgConfig::FLUIDSYNTH
                        PkgConfig::EBUR128 PkgConfig::TAGLIB Threads::Threads ${CMAKE_DL_LIBS})
else()
  message(STATUS "fuzz_decode needs clang; skipped")
endif()
