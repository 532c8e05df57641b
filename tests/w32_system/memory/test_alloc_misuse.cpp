// The heap's calls on what is not a live block of it: blocks freed (of
// each kind, their pages kept or gone back to the system, freed twice),
// and foreign pointers at and off the start of a page. Each call is made
// in a child process: a crash is the test's to see. Free and ReAlloc
// report it and leave it alone, Size answers 0 and Valid false; none of
// them reads the memory around such a pointer.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "child_process.h"
#include "test_support.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/debug_output_capture.h"
#include "w32_system/memory/LxAlloc.h"
#include "w32_system/memory/LxMappings.h"

namespace
{

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

void* freedBlock(size_t size)
{
    void* block = CLxAlloc::Alloc(0, size);
    CLxAlloc::Free(block);
    return block;
}

void* freedMapping(bool unmapped)
{
    void* block = lxmem::AllocMappedResult(size_t(1) << 20);
    CLxAlloc::Free(block);
    if (unmapped)
        lxmem::UnmapSparesBefore(lxmem::NextSpareOrder());
    return block;
}

// A page of a host's mapping with no mapping before it.
void* hostPage()
{
    auto* pages = static_cast<char*>(
        mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (pages == MAP_FAILED)
        return nullptr;
    munmap(pages, kPage);
    std::memset(pages + kPage, 0x3C, kPage);
    return pages + kPage;
}

void* hostBlock()
{
    void* block = std::malloc(256);
    if (block)
        std::memset(block, 0x3C, 256);
    return block;
}

alignas(16) unsigned char g_hostBuffer[256];

struct SMisuse {
    const char* name;
    std::function<void*()> make; // run in the child
    size_t hostBytes;            // bytes of the host's that must stay as they were
};

const SMisuse kMisuses[] = {
    {"freed small block", [] { return freedBlock(64); }, 0},
    {"freed line block", [] { return freedBlock(8192); }, 0},
    {"freed 1 MiB heap block", [] { return freedBlock(size_t(1) << 20); }, 0},
    {"freed 256 MiB heap block", [] { return freedBlock(size_t(256) << 20); }, 0},
    {"freed mapping that waits", [] { return freedMapping(false); }, 0},
    {"freed mapping unmapped", [] { return freedMapping(true); }, 0},
    {"host mapping at its start", hostPage, 256},
    {"host block of malloc", hostBlock, 256},
    {"host buffer off a page start",
     [] {
         std::memset(g_hostBuffer, 0x3C, sizeof g_hostBuffer);
         return static_cast<void*>(g_hostBuffer + 16);
     },
     128},
    {"address 0x10", [] { return reinterpret_cast<void*>(uintptr_t(0x10)); }, 0},
    {"address 0x1000", [] { return reinterpret_cast<void*>(uintptr_t(0x1000)); }, 0},
    {"inside a live block",
     [] { return static_cast<char*>(CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, 64)) + 16; }, 0},
    {"a page into a live block",
     [] { return static_cast<char*>(CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, 4 * kPage)) + kPage; }, 0},
    {"misaligned", [] { return static_cast<char*>(hostBlock()) + 1; }, 0},
};

enum class Call { free, reAlloc, size, valid };
const char* nameOf(Call call)
{
    switch (call) {
    case Call::free:
        return "Free";
    case Call::reAlloc:
        return "ReAlloc";
    case Call::size:
        return "Size";
    default:
        return "Valid";
    }
}

int reportsOfForeignBlocks(DebugOutputCapture& capture)
{
    int n = 0;
    for (const std::u16string& text : capture.texts())
        if (U8(text.c_str()).find("not from this heap") != std::string::npos)
            ++n;
    return n;
}

// In the child: 0 when the call answered as it should, else what was wrong.
std::string misuseIn(const SMisuse& misuse, Call call)
{
    const int failif = LX_SetFailifOptions(LX_DIAG_DEBUGOUT);
    DebugOutputCapture capture;
    void* pointer = misuse.make();
    if (!pointer)
        return "no pointer made";
    std::string wrong;
    switch (call) {
    case Call::free:
        CLxAlloc::Free(pointer);
        break;
    case Call::reAlloc:
        if (CLxAlloc::ReAlloc(pointer, 100, LX_HEAP_ZERO_MEMORY))
            wrong += "ReAlloc gave a block; ";
        break;
    case Call::size:
        if (CLxAlloc::Size(pointer) != 0)
            wrong += "Size not 0; ";
        break;
    case Call::valid:
        if (CLxAlloc::Valid(pointer))
            wrong += "Valid; ";
        break;
    }
    const bool reports = call == Call::free || call == Call::reAlloc;
    if (reportsOfForeignBlocks(capture) != (reports ? 1 : 0))
        wrong += "reports: " + std::to_string(reportsOfForeignBlocks(capture)) + "; ";
    for (size_t i = 0; i < misuse.hostBytes; ++i)
        if (static_cast<unsigned char*>(pointer)[i] != 0x3C) {
            wrong += "the host's bytes changed; ";
            break;
        }
    LX_SetFailifOptions(unsigned(failif));
    return wrong;
}

class LxAllocMisuse : public ::testing::TestWithParam<Call>
{
};

TEST_P(LxAllocMisuse, IsReportedAndLeftAlone)
{
    const Call call = GetParam();
    for (const SMisuse& misuse : kMisuses) {
        SCOPED_TRACE(misuse.name);
        const lxtest::SChildEnd end = lxtest::RunInChild([&](lxtest::ChildSide side) {
            const std::string wrong = misuseIn(misuse, call);
            side.Report(wrong);
            return wrong.empty() ? 0 : 1;
        });
        EXPECT_TRUE(end.Passed()) << nameOf(call) << ": " << end.Describe() << " " << end.report;
    }
}

INSTANTIATE_TEST_SUITE_P(LxAlloc, LxAllocMisuse,
                         ::testing::Values(Call::free, Call::reAlloc, Call::size, Call::valid),
                         [](const ::testing::TestParamInfo<Call>& info) {
                             return std::string(nameOf(info.param));
                         });

// A block freed twice is freed once: the heap can still hand it out and
// take it back.
TEST(LxAllocMisuse, SecondFreeOfEachKindIsRefused)
{
    const int failif = LX_SetFailifOptions(LX_DIAG_DEBUGOUT);
    DebugOutputCapture capture;
    for (size_t size : {size_t(64), size_t(8192), size_t(1) << 20}) {
        SCOPED_TRACE(size);
        void* block = CLxAlloc::Alloc(0, size);
        ASSERT_NE(block, nullptr);
        CLxAlloc::Free(block);
        EXPECT_FALSE(CLxAlloc::Valid(block));
        CLxAlloc::Free(block);
        void* again = CLxAlloc::Alloc(0, size);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(CLxAlloc::Valid(again));
        CLxAlloc::Free(again);
    }
    EXPECT_EQ(reportsOfForeignBlocks(capture), 3);
    LX_SetFailifOptions(unsigned(failif));
}

} // namespace
