# Engine figures: offline render cost, real-time playback CPU beside mpv and Audacious, duration
# probes per second, time to first sound, memory of two decks. Each prints its command.
foreach(name engine_render engine_playback_cpu engine_probe engine_first_sound engine_rss
             engine_master stretch_cpu)
  blendwave_bench(${name} blendwave_audio)
  target_compile_definitions(${name} PRIVATE
    BLENDWAVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" BENCH_DATA_DIR="${PROJECT_BINARY_DIR}/bench-data"
    BENCH_FIXTURES_DIR="${PROJECT_BINARY_DIR}/fixtures/audio")
  add_dependencies(${name} audio_fixtures)
endforeach()
