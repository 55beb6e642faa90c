#pragma once

#include <string>

namespace vestrel {

// An alarm needs no more than this of a sound, and a runtime folder is often
// a small tmpfs: conversion stops after it.
inline constexpr int kMaxConvertedSeconds = 600;

// Decodes the sound file with libsndfile and writes it to `target` (a
// descriptor open for writing on an empty file) as a 16-bit PCM WAV with the
// same rate and channels: the whole sound, or its first `maxSeconds`, and
// never more than 64 MiB of samples. Works in blocks, so memory use does not
// grow with the file. Throws Error("cannot read: <reason>") when the file
// cannot be opened, Error("cannot decode: <libsndfile's reason>") when it holds
// no sound libsndfile knows, Error("cannot write the converted copy:
// <reason>") when the copy cannot be written.
void transcodeTo16BitWav(const std::string& source, int target,
                         int maxSeconds = kMaxConvertedSeconds);

}  // namespace vestrel
