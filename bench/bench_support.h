// What the benchmark tools share: a scratch directory to run in, and whole-program runs
// on a headless platform from a fresh program state.
#pragma once

#include "headless.h"
#include "scratch_directory.h"

namespace grocer::bench {

using testing::ScratchDirectory;

// Runs the whole program on the platform, from the program state of a fresh process, in
// the current directory; returns its exit code. A script that runs out of keys ends the
// run as the end of input would: the run counts as complete and gives -1.
int RunWholeProgram(HeadlessPlatform& platform);

}  // namespace grocer::bench
