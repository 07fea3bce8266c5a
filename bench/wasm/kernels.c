// The wasm bench's two loops, compiled natively into vesko_wasm_bench and by emcc into the page
// kernels.js / kernels.wasm beside this file (build.sh): an n-body simulation (floating point,
// square roots) and an integer and memory loop (a sieve, then a table CRC over a buffer far larger
// than the caches). Each prints "result NAME MILLISECONDS CHECKSUM" per run; the checksums must
// agree wherever it runs.
#include "bench/wasm/kernels.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
static double nowMs(void)
{
    return emscripten_get_now();
}
#else
#include <time.h>
static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
#endif

enum { kBodies = 5 };
typedef struct {
    double x, y, z, vx, vy, vz, mass;
} Body;

static void advance(Body* bodies, double dt)
{
    for (int i = 0; i < kBodies; ++i) {
        Body* a = &bodies[i];
        for (int j = i + 1; j < kBodies; ++j) {
            Body* b = &bodies[j];
            double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
            double distance2 = dx * dx + dy * dy + dz * dz;
            double magnitude = dt / (distance2 * sqrt(distance2));
            a->vx -= dx * b->mass * magnitude;
            a->vy -= dy * b->mass * magnitude;
            a->vz -= dz * b->mass * magnitude;
            b->vx += dx * a->mass * magnitude;
            b->vy += dy * a->mass * magnitude;
            b->vz += dz * a->mass * magnitude;
        }
    }
    for (int i = 0; i < kBodies; ++i) {
        bodies[i].x += dt * bodies[i].vx;
        bodies[i].y += dt * bodies[i].vy;
        bodies[i].z += dt * bodies[i].vz;
    }
}

static double energy(const Body* bodies)
{
    double e = 0;
    for (int i = 0; i < kBodies; ++i) {
        const Body* a = &bodies[i];
        e += 0.5 * a->mass * (a->vx * a->vx + a->vy * a->vy + a->vz * a->vz);
        for (int j = i + 1; j < kBodies; ++j) {
            const Body* b = &bodies[j];
            double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
            e -= a->mass * b->mass / sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    return e;
}

// The planets' starting state in solar masses, AU and AU a year (with the sun's momentum offset).
double kernelNBody(int steps)
{
    const double pi = 3.141592653589793, solarMass = 4 * pi * pi, year = 365.24;
    Body bodies[kBodies] = {
        { 0, 0, 0, 0, 0, 0, solarMass },
        { 4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
            1.66007664274403694e-03 * year, 7.69901118419740425e-03 * year, -6.90460016972063023e-05 * year,
            9.54791938424326609e-04 * solarMass },
        { 8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
            -2.76742510726862411e-03 * year, 4.99852801234917238e-03 * year, 2.30417297573763929e-05 * year,
            2.85885980666130812e-04 * solarMass },
        { 1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
            2.96460137564761618e-03 * year, 2.37847173959480950e-03 * year, -2.96589568540237556e-05 * year,
            4.36624404335156298e-05 * solarMass },
        { 1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
            2.68067772490389322e-03 * year, 1.62824170038242295e-03 * year, -9.51592254519715870e-05 * year,
            5.15138902046611451e-05 * solarMass },
    };
    double px = 0, py = 0, pz = 0;
    for (int i = 0; i < kBodies; ++i) {
        px += bodies[i].vx * bodies[i].mass;
        py += bodies[i].vy * bodies[i].mass;
        pz += bodies[i].vz * bodies[i].mass;
    }
    bodies[0].vx = -px / solarMass;
    bodies[0].vy = -py / solarMass;
    bodies[0].vz = -pz / solarMass;
    for (int i = 0; i < steps; ++i)
        advance(bodies, 0.01);
    return energy(bodies);
}

// Primes below `limit` by a byte sieve, then a table CRC-32 over a buffer of `bufferBytes`
// filled by a linear congruential generator, `passes` times; the checksum mixes both.
uint32_t kernelIntegerMemory(int limit, int bufferBytes, int passes)
{
    unsigned char* composite = calloc((size_t)limit, 1);
    uint32_t primes = 0;
    for (int i = 2; i < limit; ++i) {
        if (composite[i])
            continue;
        ++primes;
        for (long long j = (long long)i * i; j < limit; j += i)
            composite[j] = 1;
    }
    free(composite);

    uint32_t table[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    unsigned char* buffer = malloc((size_t)bufferBytes);
    uint32_t seed = 12345;
    for (int i = 0; i < bufferBytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        buffer[i] = (unsigned char)(seed >> 16);
    }
    uint32_t crc = 0;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t c = 0xFFFFFFFFu ^ crc;
        for (int i = 0; i < bufferBytes; ++i)
            c = table[(c ^ buffer[i]) & 255] ^ (c >> 8);
        crc = c ^ 0xFFFFFFFFu;
        // Each pass changes the buffer a little, so no pass repeats the one before.
        buffer[pass % bufferBytes] ^= (unsigned char)crc;
    }
    free(buffer);
    return crc ^ (primes * 2654435761u);
}

void runKernels(int runs, FILE* out)
{
    for (int run = 0; run < runs; ++run) {
        double start = nowMs();
        double e = kernelNBody(kNBodySteps);
        double nbodyMs = nowMs() - start;
        start = nowMs();
        uint32_t sum = kernelIntegerMemory(kSieveLimit, kBufferBytes, kCrcPasses);
        double integerMs = nowMs() - start;
        fprintf(out, "result nbody %.3f %.9f\n", nbodyMs, e);
        fprintf(out, "result intmem %.3f %u\n", integerMs, (unsigned)sum);
        fflush(out);
    }
}
