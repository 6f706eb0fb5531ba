# The playlist reader: any bytes decode to lines without a crash or a sanitizer report, and a
# second write-and-read of the decoded lines changes nothing. The reader is compiled into the
# target so libFuzzer sees its branches.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_playlist
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_playlist.cpp
    ${PROJECT_SOURCE_DIR}/src/library/playlist_file.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/regular_file.cpp)
  target_include_directories(fuzz_playlist PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(fuzz_playlist PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_playlist PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_playlist PRIVATE Qt6::Core)
else()
  message(STATUS "fuzz_playlist needs clang; skipped")
endif()
