// The wasm bench's loops (kernels.c), the same source natively and in wasm.
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// The sizes of one run: about a fifth of a second each natively on this machine.
enum { kNBodySteps = 2000000, kSieveLimit = 8000000, kBufferBytes = 8 << 20, kCrcPasses = 4 };

double kernelNBody(int steps);
uint32_t kernelIntegerMemory(int limit, int bufferBytes, int passes);
// Runs both loops `runs` times, printing "result NAME MILLISECONDS CHECKSUM" for each to `out`.
void runKernels(int runs, FILE* out);

#ifdef __cplusplus
}
#endif
