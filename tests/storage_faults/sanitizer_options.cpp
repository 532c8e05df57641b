// Every run of a sweep is a forked child, and each page the child writes is
// one the fork had shared and must copy. ASan files every allocation's stack
// in a table of its own, a page per new stack: with thirty calls kept, the
// children's stacks were all new, and that filing cost more than the runs.
// Eight calls name the allocation's site and its callers; the faulty
// access's own stack stays whole, and every check stays as it was.
// ASAN_OPTIONS still decides.
// Visible to the sanitizer runtime, a shared library under g++.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "malloc_context_size=8";
}
