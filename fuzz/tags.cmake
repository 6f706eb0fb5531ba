# The tag reader: any bytes under any of the list's extensions give tags or nothing, with every
# kept text, number and cover within its bounds; and any bytes as a kept tag-cache entry load as
# sound tags or as damaged. TagLib itself is the system's; the reader and the cache are compiled
# into the target so libFuzzer sees their branches.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_tags
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_tags.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/audio/song_tags.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/audio/tag_cache.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/audio/regular_file.cpp)
  target_include_directories(fuzz_tags PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(fuzz_tags PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_tags PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_tags PRIVATE Qt6::Core PkgConfig::TAGLIB)
else()
  message(STATUS "fuzz_tags needs clang; skipped")
endif()
