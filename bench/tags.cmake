# Tag reading over a 10,000-file folder, in files per second, beside the duration probe's.
blendwave_bench(tags_speed blendwave_audio)
target_compile_definitions(tags_speed PRIVATE BENCH_DATA_DIR="${PROJECT_BINARY_DIR}/bench-data")
