# Recorder figures: CPU while recording from the real capture, and no frame dropped.
blendwave_bench(recorder_capture blendwave_recorder blendwave_audio)
