// A --preload-file package read through the file system, and IDBFS: each run counts itself in a
// file under /save that persists in indexedDB, so a second run of the program (the page starts it
// twice) sees what the first stored.
#include <emscripten.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common.h"

static int run;

// FNV-1a over a file's bytes, or -1 when it cannot be read.
static long long fileChecksum(const char* path, long* size)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return -1;
    unsigned hash = 2166136261u;
    long count = 0;
    int c;
    while ((c = fgetc(file)) != EOF) {
        hash = (hash ^ (unsigned)c) * 16777619u;
        ++count;
    }
    fclose(file);
    *size = count;
    return hash;
}

EMSCRIPTEN_KEEPALIVE void stored(int failed)
{
    CHECK_LINE("persist run %d stored, error %d", run, failed);
    EM_ASM({
        if (Module.onStored)
            Module.onStored();
    });
}

EMSCRIPTEN_KEEPALIVE void loaded(int failed)
{
    int count = 0;
    FILE* file = fopen("/save/count.txt", "r");
    if (file) {
        if (fscanf(file, "%d", &count) != 1)
            count = -1;
        fclose(file);
    }
    long size = 0;
    long long saved = fileChecksum("/save/blob.bin", &size);
    CHECK_LINE("persist run %d loaded (error %d): count %d, blob %lld of %ld bytes", run, failed, count,
        saved, saved < 0 ? 0 : size);
    file = fopen("/save/count.txt", "w");
    fprintf(file, "%d\n", count + 1);
    fclose(file);
    file = fopen("/save/blob.bin", "wb");
    for (int i = 0; i < 5000 * (count + 1); ++i)
        fputc((i * 7 + count) & 255, file);
    fclose(file);
    EM_ASM({
        FS.syncfs(
            false, function(error) { Module._stored(error ? 1 : 0); });
    });
}

int main(void)
{
    run = EM_ASM_INT({ return Module.pass || 0; });
    char text[128] = { 0 };
    FILE* level = fopen("/assets/level.txt", "r");
    if (level) {
        if (!fgets(text, sizeof text, level))
            text[0] = 0;
        fclose(level);
        text[strcspn(text, "\n")] = 0;
    }
    long size = 0;
    long long sum = fileChecksum("/assets/tiles.bin", &size);
    CHECK_LINE("persist run %d package: \"%s\", tiles %lld of %ld bytes", run, text, sum, sum < 0 ? 0 : size);
    EM_ASM({
        FS.mkdir('/save');
        FS.mount(IDBFS, {}, '/save');
        FS.syncfs(
            true, function(error) { Module._loaded(error ? 1 : 0); });
    });
    return 0;
}
