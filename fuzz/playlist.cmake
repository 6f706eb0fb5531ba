# The playlist reader: any bytes decode to lines without a crash or a sanitizer report, and a
# second write-and-read of the decoded lines changes nothing.
blendwave_fuzz_target(fuzz_playlist
  ${PROJECT_SOURCE_DIR}/src/library/playlist_file.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/regular_file.cpp)
