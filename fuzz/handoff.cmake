# The hand-off message: any bytes a peer sends are refused, wait for more, or read back as the
# very command line a second start would send.
blendwave_fuzz_target(fuzz_handoff ${PROJECT_SOURCE_DIR}/src/desktop/handoff_message.cpp)
