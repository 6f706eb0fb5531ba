# Opening and decoding arbitrary bytes as a sound file: the duration probe, RenderFile, Run and
# a bounded render through the manual backend, with no crash, hang or sanitizer report. And the
# analysis cache's entry reader on arbitrary bytes: refused, or a sane analysis. The engine's
# sources are compiled into each target so libFuzzer sees their branches.
file(GLOB fuzz_decode_engine CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/audio/*.cpp)
foreach(target fuzz_decode fuzz_analysis_cache)
  blendwave_fuzz_target(${target} ${fuzz_decode_engine}
    ${PROJECT_SOURCE_DIR}/src/platform/background_thread.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/settings_table.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/settings_values.cpp)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE PkgConfig::FFMPEG PkgConfig::SDL2 PkgConfig::PULSE
                          PkgConfig::MPG123 PkgConfig::FLUIDSYNTH PkgConfig::EBUR128 PkgConfig::TAGLIB PkgConfig::RUBBERBAND
                          Threads::Threads ${CMAKE_DL_LIBS})
  endif()
endforeach()
