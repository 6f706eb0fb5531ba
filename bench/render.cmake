# Offline render: an hour of MP3 songs through sonodrive-render beside FFmpeg's bare decode.
blendwave_bench(render_hour)
target_compile_definitions(render_hour PRIVATE
  BENCH_DATA_DIR="${PROJECT_BINARY_DIR}/bench-data"
  RENDER_PROGRAM="$<TARGET_FILE:sonodrive-render>")
add_dependencies(render_hour sonodrive-render)
