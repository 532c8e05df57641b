// Processes forked while other threads use the library: each child calls the
// library itself and ends. A lock that a thread of the parent held at the
// fork stays taken in the child, which then hangs; the parent waits for
// every child a bounded time, kills the ones still running and counts them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "fixtures/documents/document_fixtures.h"
#include "gnr_metaformats/LxFluoProbeBase.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"
#include "gnr_picture/measure/measure_fixture.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxStretchKernels.h"
#include "gnr_system/rtti/LxRTTI.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/time/LxDateTime.h"
#include "gnr_system/variant/LxListVariant.h"
#include "gnr_system/variant/LxVariant.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "test_support.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/debugging/LxDebugOutput.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxLogFile.h"
#include "w32_system/timer/LxTimer.h"

namespace
{

// --- What the threads and the children run -----------------------------------------

// Operations that take and give back working memory, outputs and
// thread-kept blocks.
bool RunOperations(unsigned seed)
{
    BinPicture bin(300, 200);
    std::mt19937 rng(seed);
    bin.randomise(rng, 0.3);
    RLEPicture painted, smoothed;
    std::vector<uint8_t> src(64 * 64, 3), dst(500 * 7);
    return CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(painted.get(), bin.get()) == 0 &&
           CLxRLEPicBufAPI::Smooth(smoothed.get(), painted.get()) == 0 &&
           stretch_1x8(dst.data(), 1, 500, 500, 7, src.data(), 64, 64, 0, 0, 64, 64) == 0 &&
           painted->uiObjectCount > 0;
}

// Copies, appends, conversions and formatting of both string kinds.
bool RunStrings(unsigned seed)
{
    CLxStringW wide(u"channel ");
    wide.AppendFormat(u"%u", seed);
    CLxStringW copy(wide);
    copy += u" of ";
    copy.AddInt(int(seed % 7));
    CLxStringA narrow(copy.GetString());
    CLxStringA shared = narrow;
    shared.AddString("!");
    CLxStringA expected;
    expected.Format("channel %u of %d!", seed, int(seed % 7));
    return shared == expected && wide.GetLength() < copy.GetLength();
}

std::string DocumentPath(const char* name)
{
    return std::string(LXTEST_DOCUMENTS_DIR) + "/" + name;
}

// Each document's last image as read before any thread started.
struct SReadBack {
    const char* name;
    std::vector<uint8_t> pixels;
};
std::vector<SReadBack> g_readBacks;

// The last image of a document, empty when it cannot be read.
std::vector<uint8_t> ReadLastImage(const char* name)
{
    const CLxStringW path{CLxStringA(DocumentPath(name).c_str())};
    IJp2InputFile* doc = CreateJp2InputFile(path.GetString());
    if (!doc)
        return {};
    std::vector<uint8_t> pixels;
    const uint32_t seq = doc->GetImageCount() - 1;
    uint32_t width, widthBytes, height, components, bits;
    if (doc->GetImageCount() > 0 &&
        doc->GetImageInfo(seq, &width, &widthBytes, &height, &components, &bits)) {
        pixels.resize(size_t(widthBytes) * height);
        if (!doc->GetImage(seq, pixels.data()))
            pixels.clear();
    }
    doc->Release();
    return pixels;
}

// A JPEG 2000 reader of the format, below the documents' frame cache: each
// read decodes.
ILxInputImageFile* OpenJp2Reader(const char* name)
{
    const CLxStringW path{CLxStringA(DocumentPath(name).c_str())};
    ILxInputImageFile* reader = LX_CreateJp2InputFile(path.GetString());
    if (reader)
        reader->AddRef();
    return reader;
}

// Frame seq read twice through one reader: the second read takes what the
// first found of the frame's codestreams. Empty when a read fails or the
// reads differ.
std::vector<uint8_t> ReadFrameTwice(ILxInputImageFile* reader, uint32_t seq)
{
    SLxImageAttributes a{};
    if (reader->GetImageAttributes(a) != 0 || seq >= a.uiSequenceCount)
        return {};
    std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight), again(frame.size());
    if (reader->GetImageData(seq, frame.data(), 0, 0) != 0 ||
        reader->GetImageData(seq, again.data(), 0, 0) != 0 || again != frame)
        return {};
    return frame;
}

// Every frame of the JPEG 2000 document, read before any thread started.
constexpr const char* kJp2Document = "spectral.jp2";
std::vector<std::vector<uint8_t>> g_jp2Frames;

std::vector<std::vector<uint8_t>> ReadEveryFrame(ILxInputImageFile* reader)
{
    SLxImageAttributes a{};
    std::vector<std::vector<uint8_t>> frames;
    if (reader->GetImageAttributes(a) == 0)
        for (uint32_t seq = 0; seq < a.uiSequenceCount; ++seq)
            frames.push_back(ReadFrameTwice(reader, seq));
    return frames;
}

// Whether the reader reads every frame as read before, starting at frame
// `first` and going round.
bool ReadsTheKnownFrames(ILxInputImageFile* reader, unsigned first)
{
    const size_t count = g_jp2Frames.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t seq = (first + k) % count;
        if (ReadFrameTwice(reader, uint32_t(seq)) != g_jp2Frames[seq])
            return false;
    }
    return count > 0;
}

// Opens of QX2 and JPEG 2000 documents and reads of their frames.
bool RunDocuments(unsigned seed)
{
    const SReadBack& doc = g_readBacks[seed % g_readBacks.size()];
    return !doc.pixels.empty() && ReadLastImage(doc.name) == doc.pixels;
}

// Opens of a JPEG 2000 document by its format and reads of a frame, each
// twice.
bool RunJp2Frames(unsigned seed)
{
    ILxInputImageFile* reader = g_jp2Frames.empty() ? nullptr : OpenJp2Reader(kJp2Document);
    if (!reader)
        return false;
    const size_t seq = seed % g_jp2Frames.size();
    const bool ok = ReadFrameTwice(reader, uint32_t(seq)) == g_jp2Frames[seq];
    reader->Release();
    return ok;
}

// Blends through the shared table at changing transparencies, so that the
// table is rebuilt again and again.
bool RunBlending(unsigned seed)
{
    constexpr uint32_t kWidth = 256, kLines = 32, kStride = 3 * kWidth;
    std::vector<uint8_t> picture(kStride * kLines), annotation(kStride * kLines);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint8_t(i);
        annotation[i] = uint8_t(255 - i % 251);
    }
    const uint8_t t = uint8_t(1 + seed % 254);
    if (CLxPicMemAPI::BlendColorWithAnnotation(picture.data(), kStride, annotation.data(), kStride,
                                               kWidth, kLines, 0x010203, t) != 0)
        return false;
    for (size_t i = 0; i < picture.size(); i += 97) {
        const unsigned d = uint8_t(i), s = uint8_t(255 - i % 251);
        if (picture[i] != (d * t + s * (255 - t)) / 255)
            return false;
    }
    return true;
}

// Trace records, which go to the debugger output and the log file.
bool RunLogRecords(unsigned seed)
{
    LX_TRACE(u"fork test record %u", seed);
    return CLxLogFile::Log(u"fork test line", 0) >= -9;
}

// Conversions to and from local time, as picture metadata's defaults, dates
// and their formats and a file's times make them. The C library converts
// under a lock of its own that a child does not get back; mid-January and
// mid-July are far from any zone's daylight-saving change.
bool RunLocalTimes(unsigned seed)
{
    SLxPictureMetadata metadata;
    metadata.SetToDefault();
    bool ok = metadata.dTimeAbsolute > 2451545.0; // after 2000
    for (int i = 0; i < 16 && ok; ++i) {
        const long seconds = (i % 2 ? 1721044800L : 1705320000L) + long(seed % 600) + i;
        const CLxDateTime date(seconds);
        struct tm local = {};
        date.FillTmStruct(&local);
        ok = CLxDateTime(local).GetTicks() == seconds && !date.Format(u"%c %Z").IsEmpty();
    }
    const CLxStringW path{
        CLxStringA(DocumentPath(g_readBacks[seed % g_readBacks.size()].name).c_str())};
    LX_HFILE file;
    if (!ok || LX_OpenFile(path.GetString(), LX_FILE_READ, LX_FILE_SHARE_READ, LX_INVALID_HFILE,
                           &file) != 0)
        return false;
    struct tm written = {};
    ok = LX_GetFileTimes(file, nullptr, nullptr, &written) == 0 && written.tm_year > 100;
    LX_CloseFile(file);
    return ok;
}

int CountCall(void* word)
{
    static_cast<std::atomic<int>*>(word)->fetch_add(1);
    return 1;
}

// A timer of two calls, waited for.
bool RunTimers(unsigned)
{
    std::atomic<int> calls{0};
    const unsigned id = LX_SetThreadedTimer(CountCall, &calls, 1, 2, 3, 0);
    return id != 0 && LX_WaitForTimer(id) == 0 && calls == 2;
}

struct SAsyncRead {
    std::atomic<int> status{LX_FILE_ASYNC_MORE};
    static void Done(int status, uint32_t, uintptr_t word)
    {
        if (status != LX_FILE_ASYNC_MORE)
            reinterpret_cast<SAsyncRead*>(word)->status = status;
    }
};

// A background read of a document's first bytes, waited for, against a
// plain read of them.
bool RunAsyncReads(unsigned seed)
{
    const CLxStringW path{
        CLxStringA(DocumentPath(g_readBacks[seed % g_readBacks.size()].name).c_str())};
    LX_HFILE file;
    if (LX_OpenFile(path.GetString(), LX_FILE_READ, LX_FILE_SHARE_READ, LX_INVALID_HFILE, &file) !=
        0)
        return false;
    uint8_t background[256] = {}, plain[256] = {};
    SAsyncRead read;
    const SLxAsyncIO request{0, 0, reinterpret_cast<uintptr_t>(&read), SAsyncRead::Done};
    bool ok = LX_ReadFile(file, background, sizeof background, nullptr, &request) == 0;
    while (ok && read.status == LX_FILE_ASYNC_MORE)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    uint32_t got = 0;
    ok = ok && read.status == 0 && LX_SeekFile(file, 0, 0, 0) == 0 &&
         LX_ReadFile(file, plain, sizeof plain, &got, nullptr) == 0 && got == sizeof plain &&
         std::memcmp(background, plain, sizeof plain) == 0;
    LX_CloseFile(file);
    return ok;
}

// A list variant written as an XML document and read back.
bool RunVariantXml(unsigned seed)
{
    CLxVariant inner(CLxListVariant(), u"inner");
    inner.Append(CLxVariant(int(seed), u"seed"));
    inner.Append(CLxVariant(u"label", u"text"));
    CLxVariant tree(CLxListVariant(), u"tree");
    tree.Append(inner);
    tree.Append(CLxVariant(double(seed) / 3, u"third"));
    CLxStringW text;
    CLxVariant back;
    return CLxXMLAPI::VariantToXMLDocument(text, tree) == 0 &&
           CLxXMLAPI::VariantFromXML(back, text) == 0 && back == tree;
}

// A folder of spectra files in subfolders, made once, with the built-in
// probes in the catalogue.
const std::u16string& ProbeFolder()
{
    static const ScopedTempDir dir;
    static const bool made = [] {
        for (int i = 0; i < 24; ++i) {
            const std::filesystem::path file = dir.path() / ("group" + std::to_string(i % 4)) /
                                               ("probe" + std::to_string(i) + ".csv");
            std::filesystem::create_directories(file.parent_path());
            std::ofstream out(file, std::ios::binary);
            for (int nm = 350; nm < 450; ++nm)
                out << nm << ',' << (nm - 340 + i) << ',' << (nm + 100) << ',' << (450 - nm)
                    << '\n';
        }
        return CLxFluoProbeBase::Init(nullptr) == 0;
    }();
    static const std::u16string path = made ? dir.u16() : std::u16string();
    return path;
}

// The probe catalogue read while it is initialised again over the folder:
// one call in three initialises, the others look probes up.
bool RunProbeCatalogue(unsigned seed)
{
    const std::u16string& folder = ProbeFolder();
    if (folder.empty())
        return false;
    if (seed % 3 == 0)
        return CLxFluoProbeBase::Init(folder.c_str()) == 0;
    const uint32_t count = CLxFluoProbeBase::GetCount();
    CLxStringW name, abbreviation, group;
    return count >= 240 &&
           CLxFluoProbeBase::GetProbeName(seed % count, name, abbreviation, group) == 0 &&
           !name.IsEmpty();
}

// The class catalogue read again (one call in four) while classes are
// looked up by name, as document opens look them up. The test program is
// no module of the catalogue: the look-up finds nothing, but takes the
// catalogue's lock all the same.
bool RunClassCatalogue(unsigned seed)
{
    if (seed % 4 == 0)
        return CLxRTTI::UpdateCatalog() == 0;
    ILxInterface* made = CLxRTTI::CreateAndQuery("CLxSerializerXMLString", "ILxSerializer");
    if (made)
        CLxRTTI::Release(made);
    return true;
}

// --- Work under the locks a host may hold ------------------------------------------------

enum class EHostLock { list, strings };

// The list lock as CLxListVariantLock takes it, or the string classes' lock
// as CLxWORMLock_CS hands it to hosts.
class CHeldHostLock
{
  public:
    explicit CHeldHostLock(EHostLock which) : m_which(which)
    {
        if (m_which == EHostLock::list)
            CLxListVariant::Lock();
        else
            m_strings.wLock();
    }
    ~CHeldHostLock()
    {
        if (m_which == EHostLock::list)
            CLxListVariant::UnLock();
        else
            m_strings.wUnLock();
    }
    CHeldHostLock(const CHeldHostLock&) = delete;
    CHeldHostLock& operator=(const CHeldHostLock&) = delete;

  private:
    EHostLock m_which;
    CLxWORMLock_CS m_strings;
};

// The seeds of ForkWhileThreadsWork: its first thread works without the
// lock, the others under it; children alternate.
bool HoldsTheLock(unsigned seed)
{
    return seed >= 100000 || seed % 2 == 1;
}

template <EHostLock Lock, bool (*Work)(unsigned)> bool UnderHostLock(unsigned seed)
{
    if (!HoldsTheLock(seed))
        return Work(seed);
    CHeldHostLock hold(Lock);
    return Work(seed);
}

bool RunEverything(unsigned seed)
{
    return RunOperations(seed) && RunStrings(seed) && RunDocuments(seed) && RunJp2Frames(seed) &&
           RunBlending(seed) && RunLogRecords(seed) && RunTimers(seed) && RunAsyncReads(seed) &&
           RunLocalTimes(seed);
}

// --- The harness -----------------------------------------------------------------------

struct SForkCase {
    const char* name;
    bool (*run)(unsigned seed);
};

void PrintTo(const SForkCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr int kThreads = 3;
constexpr int kChildren = 40;
// A child does a few milliseconds of work: one that runs this long hangs.
constexpr auto kChildLimit = std::chrono::seconds(10);
// A case that has seen this many hang stops forking: it has failed already.
constexpr int kEnoughHangs = 3;

struct SForkTally {
    int forked = 0, hung = 0, failed = 0, threadFailures = 0;
};

// Threads run threadWork while the main thread forks children one after
// another; child i runs childWork(i) and ends.
template <class ChildWork>
SForkTally ForkWhileThreadsWork(bool (*threadWork)(unsigned), const ChildWork& childWork)
{
    std::atomic<bool> stop{false};
    std::atomic<int> threadFailures{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (unsigned i = 0; !stop; ++i)
                if (!threadWork(t * 100000 + i))
                    ++threadFailures;
        });
    SForkTally tally;
    for (; tally.forked < kChildren && tally.hung < kEnoughHangs; ++tally.forked) {
        lxtest::ChildProcess child([&childWork, i = tally.forked] { return childWork(i) ? 0 : 1; });
        if (!child.Started()) {
            ADD_FAILURE() << "fork failed";
            break;
        }
        const lxtest::SChildEnd end = child.Finish(kChildLimit);
        if (end.hung)
            ++tally.hung;
        else if (!end.Passed())
            ++tally.failed;
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    tally.threadFailures = threadFailures;
    return tally;
}

void ExpectAllEnded(const SForkTally& tally)
{
    EXPECT_EQ(tally.hung, 0) << "of " << tally.forked
                             << " children, these did not end within the limit";
    EXPECT_EQ(tally.failed, 0) << "of " << tally.forked << " children, these failed";
    EXPECT_EQ(tally.threadFailures, 0);
}

// The sanitizers' allocators (AddressSanitizer's and ThreadSanitizer's of
// gcc 12 and clang 14) take none of their locks around fork: a child finds a
// size class's lock held by a thread it does not have, and hangs in malloc.
// Plain builds run these; the C library's allocator forks.
constexpr bool kAllocatorForks = !LXTEST_ADDRESS_SANITIZER && !LXTEST_THREAD_SANITIZER;
constexpr const char* kAllocatorDoesNotFork =
    "the sanitizer's allocator keeps no lock across fork: a child can hang in malloc on a lock "
    "another thread held";

class DocumentsReadBack : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        if (!g_readBacks.empty())
            return;
        for (const auto& d : lxtest_documents::Documents())
            if (!std::strcmp(d.name, "spectral.qx2") || !std::strcmp(d.name, "spectral.jp2") ||
                !std::strcmp(d.name, "rgb.qx2") || !std::strcmp(d.name, "rgb.jp2"))
                g_readBacks.push_back({d.name, ReadLastImage(d.name)});
        if (ILxInputImageFile* reader = OpenJp2Reader(kJp2Document)) {
            g_jp2Frames = ReadEveryFrame(reader);
            reader->Release();
        }
    }
};

class ForkedChildren : public DocumentsReadBack, public ::testing::WithParamInterface<SForkCase>
{
};

// Threads run the case's work while the main thread forks children; each
// child runs the same work, and neither a timer the parent started, still
// running in the parent, nor the parent's idle request workers keep it
// waiting.
TEST_P(ForkedChildren, CallTheLibraryWhileParentThreadsDid)
{
    if (!kAllocatorForks)
        GTEST_SKIP() << kAllocatorDoesNotFork;
    const SForkCase& c = GetParam();
    for (const SReadBack& doc : g_readBacks)
        ASSERT_FALSE(doc.pixels.empty()) << doc.name;
    ASSERT_FALSE(g_jp2Frames.empty());
    for (size_t seq = 0; seq < g_jp2Frames.size(); ++seq)
        ASSERT_FALSE(g_jp2Frames[seq].empty()) << kJp2Document << " frame " << seq;
    ASSERT_TRUE(c.run(1)) << "the work fails without any fork";

    std::atomic<int> ticks{0};
    const unsigned parentTimer = LX_SetThreadedTimer(CountCall, &ticks, 1, 0, 3, 0);
    ASSERT_NE(parentTimer, 0u);
    const SForkTally tally = ForkWhileThreadsWork(c.run, [&c, parentTimer](int i) {
        return c.run(unsigned(i)) && c.run(unsigned(i) + 7) && LX_WaitForTimer(parentTimer) == 0;
    });
    LX_KillTimerAsync(parentTimer);
    EXPECT_EQ(LX_WaitForTimer(parentTimer), 0);
    ExpectAllEnded(tally);
}

// A JPEG 2000 reader that the parent opened and read, and that no other
// thread uses, reads every frame in the child as in the parent, each twice:
// the child starts from what the parent's reads found of each codestream.
TEST_F(DocumentsReadBack, ParentsJp2ReaderReadsTheSameInTheChild)
{
    if (!kAllocatorForks)
        GTEST_SKIP() << kAllocatorDoesNotFork;
    ASSERT_GT(g_jp2Frames.size(), 1u);
    ILxInputImageFile* reader = OpenJp2Reader(kJp2Document);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(ReadsTheKnownFrames(reader, 0));
    const SForkTally tally = ForkWhileThreadsWork(
        RunJp2Frames, [reader](int i) { return ReadsTheKnownFrames(reader, unsigned(i)); });
    reader->Release();
    ExpectAllEnded(tally);
}

const SForkCase kCases[] = {
    {"Operations", RunOperations},         {"Strings", RunStrings},
    {"Documents", RunDocuments},           {"Blending", RunBlending},
    {"LogRecords", RunLogRecords},         {"Timers", RunTimers},
    {"AsyncReads", RunAsyncReads},         {"Jp2Frames", RunJp2Frames},
    {"Everything", RunEverything},         {"VariantXml", RunVariantXml},
    {"ProbeCatalogue", RunProbeCatalogue}, {"LocalTimes", RunLocalTimes},
};

// Work under a lock a host may hold, by some threads and children; the
// others do the same work without it.
const SForkCase kHostLockCases[] = {
    {"ListLockDocuments", UnderHostLock<EHostLock::list, RunDocuments>},
    {"ListLockBlending", UnderHostLock<EHostLock::list, RunBlending>},
    {"ListLockVariantXml", UnderHostLock<EHostLock::list, RunVariantXml>},
    {"ListLockProbeCatalogue", UnderHostLock<EHostLock::list, RunProbeCatalogue>},
    {"ListLockClassCatalogue", UnderHostLock<EHostLock::list, RunClassCatalogue>},
    {"StringLockDocuments", UnderHostLock<EHostLock::strings, RunDocuments>},
    {"StringLockBlending", UnderHostLock<EHostLock::strings, RunBlending>},
    {"StringLockVariantXml", UnderHostLock<EHostLock::strings, RunVariantXml>},
    {"StringLockProbeCatalogue", UnderHostLock<EHostLock::strings, RunProbeCatalogue>},
    {"StringLockClassCatalogue", UnderHostLock<EHostLock::strings, RunClassCatalogue>},
};

INSTANTIATE_TEST_SUITE_P(Work, ForkedChildren, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SForkCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(HostLock, ForkedChildren, ::testing::ValuesIn(kHostLockCases),
                         [](const ::testing::TestParamInfo<SForkCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Host locks without a fork --------------------------------------------------------

// In a child of its own, so that a deadlock fails the case: two threads run
// the work under the host lock and two without it, each many times.
class HostLocks : public DocumentsReadBack, public ::testing::WithParamInterface<SForkCase>
{
};

TEST_P(HostLocks, ThreadsUnderAndBesideThemFinish)
{
    const SForkCase& c = GetParam();
    for (const SReadBack& doc : g_readBacks)
        ASSERT_FALSE(doc.pixels.empty()) << doc.name;
    ASSERT_FALSE(ProbeFolder().empty());
    const lxtest::SChildEnd end = lxtest::RunInChild(
        [&c] {
            std::atomic<int> failures{0};
            std::vector<std::thread> threads;
            for (unsigned t = 0; t < 4; ++t)
                threads.emplace_back([&c, &failures, t] {
                    for (unsigned i = 0; i < 30; ++i)
                        if (!c.run(t % 2 ? 100000 + i : 2 * i))
                            ++failures;
                });
            for (std::thread& thread : threads)
                thread.join();
            return failures == 0 ? 0 : 1;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.Passed()) << end.Describe();
}

INSTANTIATE_TEST_SUITE_P(HostLock, HostLocks, ::testing::ValuesIn(kHostLockCases),
                         [](const ::testing::TestParamInfo<SForkCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Locks the forking thread holds -----------------------------------------------------

// Runs scenario() in a child of its own, which must end with 0 within the
// limit: a scenario that hangs fails the case instead of the program.
void ExpectChildPasses(int (*scenario)())
{
    const lxtest::SChildEnd end = lxtest::RunInChild(scenario, kChildLimit);
    EXPECT_TRUE(end.Passed()) << end.Describe();
}

// Whether another thread can take the string classes' lock now.
bool StringLockFree()
{
    int result = -1;
    std::thread([&result] {
        result = pthread_mutexCS_trylock(&CLxWORMLock_CS::ms_worm_cs);
        if (result == 0)
            pthread_mutexCS_unlock(&CLxWORMLock_CS::ms_worm_cs);
    }).join();
    return result == 0;
}

// The string classes' recursive lock, held twice by the forking thread: the
// child's thread holds it as deeply, and other threads of the child take it
// once it is left as often.
int ForkHoldingTheStringLock()
{
    CLxWORMLock_CS lock;
    lock.rLock();
    lock.rLock();
    lxtest::ChildProcess child([&lock] {
        bool ok = RunStrings(1) && !StringLockFree();
        lock.rUnLock();
        ok = ok && RunStrings(2) && !StringLockFree();
        lock.rUnLock();
        ok = ok && StringLockFree();
        std::thread other([&ok] { ok = ok && RunStrings(3); });
        other.join();
        return ok ? 0 : 1;
    });
    lock.rUnLock();
    lock.rUnLock();
    bool ok = child.Finish(kChildLimit).Passed() && StringLockFree();
    std::thread other([&ok] { ok = ok && RunStrings(4); });
    other.join();
    return ok ? 0 : 1;
}

std::optional<lxtest::ChildProcess> g_sinkChild;

// Forks from inside a debugger-output listener, which runs under the
// listeners' lock.
void ForkingSink(const char16_t*, void*)
{
    if (!g_sinkChild)
        g_sinkChild.emplace([] { return RunStrings(5) && RunBlending(6) ? 0 : 1; });
}

// The listeners' lock, a plain mutex held by the forking thread: the fork
// handlers must not wait for it.
int ForkInsideADebugOutputListener()
{
    const int id = LX_AddDebugOutputSink(ForkingSink, nullptr);
    LX_OutputDebugString(u"fork now");
    LX_RemoveDebugOutputSink(id);
    return id != 0 && g_sinkChild && g_sinkChild->Finish(kChildLimit).Passed() ? 0 : 1;
}

// One thread only, so these run under the sanitizers too.
TEST(ForkingThreadLocks, StayHeldInTheChildAndFreeInBoth)
{
    ExpectChildPasses(ForkHoldingTheStringLock);
}

TEST(ForkingThreadLocks, AreNotWaitedForByTheHandlers)
{
    ExpectChildPasses(ForkInsideADebugOutputListener);
}

} // namespace
