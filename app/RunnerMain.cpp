// The vesko executable of a sanitizer build: the runner linked in, as the sanitizers want it.

extern "C" int veskoRunnerMain(int argc, char** argv);

int main(int argc, char** argv)
{
    return veskoRunnerMain(argc, argv);
}
