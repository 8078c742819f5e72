// A shared library with no plug-in entry at all.
extern "C" __attribute__((visibility("default"))) int zorvNotAPlugin()
{
    return 0;
}
