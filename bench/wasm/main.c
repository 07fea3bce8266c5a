// The page's program: the bench's loops run a few times once the module is ready, then "done".
#include <stdio.h>

#include "bench/wasm/kernels.h"

int main(void)
{
    runKernels(5, stdout);
    printf("done\n");
    return 0;
}
