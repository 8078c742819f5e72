// Owner of the test executables' shared precompiled header (GoogleTest's):
// built like a test executable so that every test may reuse its header.
int main()
{
    return 0;
}
