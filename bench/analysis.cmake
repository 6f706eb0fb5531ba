# Song analysis speed (audible span, EBU R128 loudness and envelope, beat), in seconds of audio
# per CPU-second.
blendwave_bench(analysis_speed blendwave_audio blendwave_player)
target_compile_definitions(analysis_speed PRIVATE BENCH_DATA_DIR="${PROJECT_BINARY_DIR}/bench-data")
