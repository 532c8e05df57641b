// Codestreams the linked library may stop the process on are decoded by the
// program apart: its samples are the library's own, and whatever the
// program does (ends on a signal, hangs, says nonsense, is missing) is a
// refusal with a reason, never the host's end.
#include "jp2_document_writer.h"
#include "jp2_test_support.h"
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Apart.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"

using namespace jp2test;

namespace
{

Bytes Fixture(const char* name)
{
    return ReadFile(std::filesystem::path(LXTEST_SOURCE_DIR) / "fixtures/jp2" / name);
}

// Every component's window, sample by sample, as the sink got it.
struct Planes : jp2_block_sink {
    // One window per component. `Decode` sizes each `samples` entry to its window and fills it
    // with -999 before decoding, so a sample never written stays visible.
    std::vector<SLxJ2KWindow> windows;
    std::vector<std::vector<int32_t>> samples;
    void Block(const std::vector<SLxJ2KPlane>& planes) override
    {
        // When the plane count matches the component count, the vectors prefilled by `Decode` are
        // kept as they are.
        samples.resize(planes.size());
        for (size_t c = 0; c < planes.size(); ++c)
            for (uint32_t y = 0; y < planes[c].uiHeight; ++y)
                for (uint32_t x = 0; x < planes[c].uiWidth; ++x) {
                    // A plane's block-relative x, y plus its `uiX`, `uiY` give a row-major index
                    // into its component's window. `at()` throws `std::out_of_range` rather than
                    // writing outside the window if a plane strays past it.
                    const size_t i =
                        size_t(planes[c].uiY + y) * windows[c].Width() + planes[c].uiX + x;
                    samples[c].at(i) = planes[c].Sample(x, y);
                }
    }
};

// The area decoded apart (or here), or the refusal's text.
std::string Decode(const Bytes& cs, uint32_t reduce, SLxJ2KArea area, bool apart,
                   std::vector<std::vector<int32_t>>& out)
{
    // Cleared first and assigned only at the end, so a refusal thrown anywhere leaves `out` empty,
    // as the damaged-data tests check.
    out.clear();
    return ErrorOf([&] {
        jp2_decoder d;
        d.Open(cs.data(), cs.size(), 1);
        Planes sink;
        const SLxJ2KHeader& h = d.Header();
        // The windows use `reduce` clamped to the codestream's levels, while the decoder is given
        // `reduce` as passed. The case with reduce 9 relies on this.
        const uint32_t level = std::min(reduce, h.MaxReduce());
        // Clips the area to the image, so 10,10 50x50 on the 20 x 20 fixture becomes 10x10. This
        // assumes `uiX` and `uiY` lie inside the image.
        area.uiWidth = std::min(area.uiWidth, h.Width() - area.uiX);
        area.uiHeight = std::min(area.uiHeight, h.Height() - area.uiY);
        for (uint32_t c = 0; c < h.components.size(); ++c) {
            sink.windows.push_back(LX_J2KComponentWindow(h, c, area, level));
            sink.samples.emplace_back(
                size_t(sink.windows.back().Width()) * sink.windows.back().Height(), -999);
        }
        if (apart)
            d.Decode(reduce, area, sink);
        else
            d.DecodeHere(reduce, area, sink);
        out = sink.samples;
    });
}

// A program apart of the test's own, used while the object lives.
class FakeProgram
{
  public:
    // Removes any earlier script, writes this one as `fake-decoder` and marks it executable so it
    // can be started. It then points `jp2_apart` at it with the given time limit until destruction
    // restores the default with an empty path.
    FakeProgram(const ScopedTempDir& dir, const std::string& script, uint32_t limitMs = 0)
    {
        const std::filesystem::path p = dir.path() / "fake-decoder";
        std::filesystem::remove(p);
        WriteFile(p, Bytes(script.begin(), script.end()));
        chmod(p.c_str(), 0755);
        jp2_apart::OverrideProgram(p.string(), limitMs);
    }
    ~FakeProgram() { jp2_apart::OverrideProgram("", 0); }
};

std::string RealProgram()
{
    return std::string(QUELVIX_TEST_BINARY_DIR) + "/quelvix/" + jp2_apart::kProgram;
}

// Words of a reply, little-endian.
void Word(Bytes& b, uint32_t v)
{
    // Little-endian, so 5 becomes 05 00 00 00, unlike the big-endian `PutU32` of the box helpers.
    for (int s = 0; s < 32; s += 8)
        b.push_back(uint8_t(v >> s));
}

} // namespace

// The reply is read field by field against what the header promised: a
// 3 x 2 8-bit component and a 2 x 1 12-bit signed one.
TEST(Jp2Apart, ReplyIsCheckedAgainstTheHeader)
{
    // Window fields appear to be x0, y0, x1, y1: 7-4 by 8-6 gives 3 x 2, and 4-2 by 4-3 gives 2 x
    // 1.
    std::vector<jp2_apart::SExpected> expected(2);
    expected[0].window = {4, 6, 7, 8};
    expected[1].window = {2, 3, 4, 4};
    expected[1].uiBytes = 2;
    expected[1].bSigned = true;
    expected[1].iPrecision = 12;
    // Layout: LXHT, kind 0, count, then per component its four window words, sample size and sign,
    // then its samples. Component 0 is six 1-byte samples 1..6. Component 1 is two 2-byte samples,
    // -2048 and `last`, and `cut` drops that many trailing bytes.
    const auto reply = [](uint32_t count, uint32_t x1, uint32_t bytes, uint32_t sign, int16_t last,
                          size_t cut) {
        Bytes b = {'L', 'X', 'H', 'T'};
        Word(b, 0);
        Word(b, count);
        for (uint32_t v : {4u, 6u, 7u, 8u, 1u, 0u})
            Word(b, v);
        for (uint8_t v = 1; v <= 6; ++v)
            b.push_back(v);
        for (uint32_t v : {2u, 3u, x1, 4u, bytes, sign})
            Word(b, v);
        for (int16_t v : {int16_t(-2048), last})
            b.insert(b.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
        b.resize(b.size() - cut);
        return b;
    };
    // A refusal is LXHT, kind 1, a length word, then `length` bytes of text, which may be fewer
    // than `length` claims.
    const auto refusal = [](uint32_t length, const std::string& text) {
        Bytes b = {'L', 'X', 'H', 'T'};
        Word(b, 1);
        Word(b, length);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    Bytes wrongMagic = reply(2, 4, 2, 1, 2047, 0);
    // Byte 3 is the magic's last letter. Byte 4 is the low byte of the little-endian kind word, so
    // the kind becomes 2.
    wrongMagic[3] = 'X';
    Bytes unknownKind = reply(2, 4, 2, 1, 2047, 0);
    unknownKind[4] = 2;
    const std::string longText(256, 'a');
    const struct {
        const char* name;
        Bytes reply;
        const char* fault;   // in the error's text; null: read
        const char* refused; // the refusal's text
    } cases[] = {
        {"samples", reply(2, 4, 2, 1, 2047, 0), nullptr, ""},
        {"refusal", refusal(5, "Bad.\x01"), nullptr, "Bad.?"},
        {"empty refusal", refusal(0, ""), nullptr, "without a reason"},
        {"empty", {}, "empty", nullptr},
        {"other magic", wrongMagic, "LXHT", nullptr},
        {"unknown kind", unknownKind, "unknown kind", nullptr},
        {"cut in the kind", Bytes{'L', 'X', 'H', 'T', 0}, "kind", nullptr},
        {"text too long", refusal(256, longText), "longer than 255", nullptr},
        {"text cut", refusal(9, "Bad."), "inside its text", nullptr},
        {"one component", reply(1, 4, 2, 1, 2047, 0), "component count", nullptr},
        {"other window", reply(2, 5, 2, 1, 2047, 0), "window", nullptr},
        {"samples of 4 bytes", reply(2, 4, 4, 1, 2047, 0), "sample size", nullptr},
        {"unsigned", reply(2, 4, 2, 0, 2047, 0), "signedness", nullptr},
        {"sample above 12 bits", reply(2, 4, 2, 1, 2048, 0), "outside its component's precision",
         nullptr},
        {"cut in the last sample", reply(2, 4, 2, 1, 2047, 1), "inside a component's samples",
         nullptr},
        {"cut before the second window", reply(2, 4, 2, 1, 2047, 28), "window", nullptr},
    };
    // In the "text cut" case the length is 9 over 4 bytes of text. In "cut before the second
    // window", 28 bytes are the second component's 6 words (24) plus its 4 sample bytes, leaving
    // the reply ending right after component 0's samples.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Cursor {
            const Bytes* b;
            size_t at = 0;
            // Fails without consuming when fewer than `n` bytes remain. The test is written as `n
            // > size - at` so it cannot overflow, since `at` never passes `size`.
            static bool Read(void* user, uint8_t* out, size_t n)
            {
                auto* self = static_cast<Cursor*>(user);
                if (n > self->b->size() - self->at)
                    return false;
                memcpy(out, self->b->data() + self->at, n);
                self->at += n;
                return true;
            }
        } cursor{&c.reply};
        std::vector<std::vector<uint8_t>> store;
        std::vector<SLxJ2KPlane> planes;
        std::string refused;
        const std::string fault = ErrorOf(
            [&] { jp2_apart::ReadReply(Cursor::Read, &cursor, expected, store, planes, refused); });
        // A fault must name both its particular field and the common "malformed reply".
        if (c.fault) {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
            EXPECT_NE(fault.find("malformed reply"), std::string::npos) << fault;
            continue;
        }
        ASSERT_EQ(fault, "");
        // For the "samples" case `c.refused` is "", and `find("")` returns 0, so the check holds
        // on an empty refusal and the case goes on to the planes. "Bad.\x01" must come back with
        // the byte outside printable text shown as '?'.
        EXPECT_NE(refused.find(c.refused), std::string::npos) << refused;
        if (!refused.empty())
            continue;
        ASSERT_EQ(planes.size(), 2u);
        EXPECT_EQ(planes[0].uiWidth, 3u);
        EXPECT_EQ(planes[0].uiHeight, 2u);
        EXPECT_EQ(planes[0].Sample(2, 1), 6);
        EXPECT_EQ(planes[1].uiWidth, 2u);
        EXPECT_EQ(planes[1].Sample(0, 0), -2048);
        EXPECT_EQ(planes[1].Sample(1, 0), 2047);
        // The whole reply was consumed, with no byte left unread.
        EXPECT_EQ(cursor.at, c.reply.size());
    }
}

// The public HTJ2K codestream, decoded apart at every level, whole and in
// areas, gives the library's own samples (decoded here, where valid data
// cannot stop the process).
TEST(Jp2Apart, HighThroughputSamplesAreTheLibrarysOwn)
{
    const Bytes cs = Fixture("byte_causal.jhc");
    // Confirms that the fixture really uses high-throughput code-blocks, so matching samples
    // cannot come from a classic decode.
    ASSERT_EQ(int(jp2_code_block_coding(
                  [](void* user, uint64_t at, uint8_t* out, uint32_t n) {
                      const Bytes& b = *static_cast<const Bytes*>(user);
                      if (at > b.size() || n > b.size() - at)
                          return false;
                      memcpy(out, b.data() + at, n);
                      return true;
                  },
                  const_cast<Bytes*>(&cs), cs.size())),
              int(jp2_block_coding::high_throughput));
    const struct {
        uint32_t reduce;
        SLxJ2KArea area;
    } cases[] = {
        {0, {0, 0, 20, 20}}, {1, {0, 0, 20, 20}}, {2, {0, 0, 20, 20}}, {9, {0, 0, 20, 20}},
        {0, {3, 5, 7, 9}},   {0, {19, 19, 1, 1}}, {1, {5, 0, 15, 20}}, {0, {10, 10, 50, 50}},
    };
    // The cases cover reduce 9 past the codestream's levels, a 1 x 1 area in the far corner, and a
    // 50 x 50 area clipped at the image edge.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reduce) + ": " + std::to_string(c.area.uiX) + "," +
                     std::to_string(c.area.uiY) + " " + std::to_string(c.area.uiWidth) + "x" +
                     std::to_string(c.area.uiHeight));
        std::vector<std::vector<int32_t>> apart, here;
        ASSERT_EQ(Decode(cs, c.reduce, c.area, true, apart), "");
        ASSERT_EQ(Decode(cs, c.reduce, c.area, false, here), "");
        ASSERT_EQ(apart.size(), 1u);
        EXPECT_FALSE(apart[0].empty());
        // Equal nested vectors mean equal window sizes as well as equal samples.
        EXPECT_EQ(apart, here);
        // No -999 remains, so every sample of the window was delivered.
        EXPECT_EQ(std::count(apart[0].begin(), apart[0].end(), -999), 0);
    }
}

// Damaged HTJ2K codestreams: cut, flipped bytes in the code-blocks, and a
// classic codestream whose header claims high-throughput blocks. The host
// lives on; what is refused carries a reason.
TEST(Jp2Apart, DamagedHighThroughputNeverEndsTheHost)
{
    const Bytes cs = Fixture("byte_causal.jhc");
    size_t sod = 0;
    // SOD is FF 93. `sod` is the first data byte after it, and the loop stops as soon as it is
    // set.
    for (size_t i = 2; i + 1 < cs.size() && !sod; ++i)
        if (cs[i] == 0xFF && cs[i + 1] == 0x93)
            sod = i + 2;
    ASSERT_GT(sod, 0u);
    const auto flipped = [&](size_t at, uint8_t mask) {
        Bytes b = cs;
        b[at] ^= mask;
        return b;
    };
    jp2doc::EncodeOptions o;
    o.resolutions = 3;
    // A classic 24 x 16 grey codestream. COD byte +12 is its code-block style, the offset
    // `CodSegment` also uses, and setting 0x40 there claims high-throughput blocks.
    Bytes claimed = jp2doc::Encode(jp2doc::MakePicture(24, 16, 1, 8), o);
    for (size_t i = 2; i + 13 < claimed.size(); ++i)
        if (claimed[i] == 0xFF && claimed[i + 1] == 0x52) {
            claimed[i + 12] |= 0x40;
            break;
        }
    const struct {
        const char* name;
        Bytes codestream;
        const char* reason; // the library's own; null: read or refused
    } cases[] = {
        {"cut after its first code-block bytes", Bytes(cs.begin(), cs.begin() + long(sod + 8)),
         "Tile part length"},
        {"cut before the end marker", Bytes(cs.begin(), cs.end() - 2), "Stream too short"},
        {"first data byte flipped", flipped(sod, 0xFF), nullptr},
        {"middle data byte flipped", flipped((sod + cs.size()) / 2, 0x5A), nullptr},
        {"last data byte flipped", flipped(cs.size() - 3, 0x81), "Malformed HT codeblock"},
        {"classic blocks called high-throughput", claimed, "coding passes in an HT codeblock"},
    };
    // Cases without a reason need only leave the host running. Any refusal must still leave no
    // samples.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int32_t>> out;
        const std::string text = Decode(c.codestream, 0, {0, 0, 1000, 1000}, true, out);
        if (c.reason) {
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        if (!text.empty()) {
            EXPECT_TRUE(out.empty());
        }
    }
    // The fuzzers' codestream on which OpenJPEG 2.5.0 stops the process.
    const Bytes file = Fixture("damaged_ht_mel.jp2");
    size_t from = 0, to = 0;
    // Walks top-level boxes by big-endian LBox. A length under 8, which includes the 0 and 1
    // forms, ends the walk, and the last `jp2c` found gives the range.
    for (size_t at = 0; at + 8 <= file.size(); at += GetU32(file, at)) {
        if (GetU32(file, at) < 8)
            break;
        if (GetU32(file, at + 4) == Code("jp2c")) {
            from = at + 8;
            to = at + GetU32(file, at);
        }
    }
    ASSERT_GT(to, from);
    std::vector<std::vector<int32_t>> out;
    const std::string text = Decode(Bytes(file.begin() + long(from), file.begin() + long(to)), 0,
                                    {0, 0, 20, 20}, true, out);
    // Where the library stops the process, the apart program's death must be reported as SIGABRT.
    // Otherwise the frame must still be refused.
    if (jp2_library_aborts_on_damaged_ht())
        EXPECT_NE(text.find("ended on signal SIGABRT"), std::string::npos) << text;
    else
        EXPECT_NE(text, "");
}

// Whatever the program apart does, the host refuses with the reason.
TEST(Jp2Apart, ProgramFaultsAreRefusals)
{
    // Only with a library that stops the process is the program apart used for these codestreams.
    if (!jp2_library_aborts_on_damaged_ht())
        GTEST_SKIP() << "OpenJPEG decodes these codestreams in the process";
    ScopedTempDir dir;
    const Bytes cs = Fixture("byte_causal.jhc");
    // The real program's path, single-quoted and given the script's own arguments with "$@". A
    // fake script can then run the real decoder and misbehave after it.
    const std::string real = "'" + RealProgram() + "' \"$@\"";
    // A descriptor the host opened without close-on-exec.
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 3);
    const std::string leak = (dir.path() / "leak").string();
    const struct {
        const char* name;
        std::string script;
        const char* reason;
        uint32_t limitMs;
    } cases[] = {
        {"aborts", "kill -ABRT $$", "ended on signal SIGABRT (6)", 0},
        {"is killed", "kill -KILL $$", "ended on signal SIGKILL (9)", 0},
        {"hangs", "exec sleep 30", "took longer than 300 ms", 300},
        {"hangs after its reply", real + "\nexec sleep 30", "took longer than 300 ms", 300},
        {"says nonsense", "printf 'nonsense'", "does not start with LXHT", 0},
        {"says nothing", "exit 0", "empty", 0},
        {"ends with status 3", "exit 3", "ended with status 3", 0},
        {"ends badly after its reply", real + "\nexit 1", "ended with status 1", 0},
        {"adds a byte", real + "\nprintf x", "bytes follow", 0},
        {"is called with other words", real + " 1", "called wrongly", 0},
        {"looks at the host's descriptors",
         "readlink /proc/$$/fd/" + std::to_string(open) + " > '" + leak + "'\n" + real, nullptr, 0},
    };
    // `$$` is the script's shell, so `kill -ABRT $$` ends the program itself with that signal. The
    // "hangs" cases give a 300 ms limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One fake per case. Its destructor at the end of the iteration restores the default
        // program.
        FakeProgram fake(dir, "#!/bin/sh\n" + c.script + "\n", c.limitMs);
        std::vector<std::vector<int32_t>> out;
        const std::string text = Decode(cs, 0, {0, 0, 20, 20}, true, out);
        if (!c.reason) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_TRUE(out.empty());
    }
    ::close(open);
    // The redirect creates the file even when readlink fails, so an empty file means the child had
    // no such descriptor.
    EXPECT_TRUE(ReadFile(leak).empty()) << "the program apart got the host's descriptor";
    // Every program was reaped, the killed ones too.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    {
        // A program path that does not exist. The default is restored right after the decode,
        // before the checks.
        jp2_apart::OverrideProgram((dir.path() / "none").string(), 0);
        std::vector<std::vector<int32_t>> out;
        const std::string text = Decode(cs, 0, {0, 0, 20, 20}, true, out);
        jp2_apart::OverrideProgram("", 0);
        EXPECT_NE(text.find("Cannot start the HTJ2K decoder program"), std::string::npos) << text;
        // The start failure must carry the system's own text for a missing file.
        EXPECT_NE(text.find("No such file"), std::string::npos) << text;
    }
}
