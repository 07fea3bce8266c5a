#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vesko %s\n", VESKO_VERSION);
            return 0;
        }
    }
    std::printf("vesko %s\n", VESKO_VERSION);
    std::printf("The runtime spine is not built yet: nothing to run.\n");
    return 0;
}
