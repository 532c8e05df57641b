// quelvix-htj2k-decoder: decodes one area of one codestream with the
// library's own decoder, in a process of its own, so that the library's
// assertions on damaged high-throughput code-blocks end this process and not
// the program that asked. See LxJP2Apart.h for the call and the reply.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Apart.h"

namespace
{

// File descriptor 1 is the reply channel. Interrupted writes are retried, partial writes continue,
// and a zero-byte write or an error fails the reply.
bool WriteAll(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t done = write(1, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        n -= size_t(done);
    }
    return true;
}

bool Word(uint32_t v)
{
    // Words are always sent little-endian, whatever the host's byte order.
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return WriteAll(b, 4);
}

bool Refusal(const char* text)
{
    // A refusal reply is the magic, the refusal kind, the text length, and then the text, cut to
    // kMostText bytes.
    const size_t length = std::min<size_t>(strlen(text), jp2_apart::kMostText);
    return WriteAll(jp2_apart::kMagic, 4) && Word(jp2_apart::kRefusal) && Word(uint32_t(length)) &&
           WriteAll(text, length);
}

bool Number(const char* text, uint32_t& out)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(text, &end, 10);
    // The value must be all digits and fit 32 bits. A leading sign is refused, since strtoul would
    // otherwise accept a negated value.
    if (!*text || *end || errno || v > UINT32_MAX || *text == '-' || *text == '+')
        return false;
    out = uint32_t(v);
    return true;
}

// Gathers the decoder's blocks into whole windows.
class Gather : public jp2_block_sink
{
  public:
    explicit Gather(const std::vector<jp2_apart::SExpected>& expected) : m_expected(expected)
    {
        // One zero-filled plane per expected component, sized window width × height × bytes per
        // sample. Samples that no block covers go out as zeros.
        for (const auto& e : expected)
            m_planes.emplace_back(size_t(e.window.Width()) * e.window.Height() * e.uiBytes);
    }

    void Block(const std::vector<SLxJ2KPlane>& planes) override
    {
        // Each block must carry exactly the expected components. Empty planes are skipped, and the
        // bounds are checked in 64 bits so that uiX + uiWidth cannot wrap.
        if (planes.size() != m_expected.size())
            throw CLxJP2ErrorException("The decoder's block has other components.", -9);
        for (size_t c = 0; c < planes.size(); ++c) {
            const SLxJ2KPlane& p = planes[c];
            const jp2_apart::SExpected& e = m_expected[c];
            if (!p.uiWidth || !p.uiHeight)
                continue;
            if (p.uiBytes != e.uiBytes || uint64_t(p.uiX) + p.uiWidth > e.window.Width() ||
                uint64_t(p.uiY) + p.uiHeight > e.window.Height())
                throw CLxJP2ErrorException("The decoder's block lies outside its window.", -9);
            // Each row of the block is copied to its place in the window, at row `uiY + y` and
            // column uiX.
            const size_t row = size_t(p.uiWidth) * p.uiBytes;
            for (uint32_t y = 0; y < p.uiHeight; ++y)
                memcpy(m_planes[c].data() +
                           (size_t(p.uiY + y) * e.window.Width() + p.uiX) * e.uiBytes,
                       p.pData + y * row, row);
        }
    }

    bool Send() const
    {
        // A samples reply is the magic, the kind and the component count. Each component then
        // gives its window's corners, bytes per sample and a signed flag, followed by the plane
        // bytes.
        if (!WriteAll(jp2_apart::kMagic, 4) || !Word(jp2_apart::kSamples) ||
            !Word(uint32_t(m_expected.size())))
            return false;
        for (size_t c = 0; c < m_expected.size(); ++c) {
            const jp2_apart::SExpected& e = m_expected[c];
            if (!Word(e.window.uiX0) || !Word(e.window.uiY0) || !Word(e.window.uiX1) ||
                !Word(e.window.uiY1) || !Word(e.uiBytes) || !Word(e.bSigned ? 1 : 0) ||
                !WriteAll(m_planes[c].data(), m_planes[c].size()))
                return false;
        }
        return true;
    }

  private:
    // A reference only: in main the vector is declared before the Gather and outlives it.
    const std::vector<jp2_apart::SExpected>& m_expected;
    std::vector<std::vector<uint8_t>> m_planes;
};

} // namespace

int main(int argc, char** argv)
{
    uint32_t reduce = 0, threads = 1;
    SLxJ2KArea area;
    // The arguments are reduce, x, y, width, height and threads, with at most 1024 threads.
    if (argc != 7 || !Number(argv[1], reduce) || !Number(argv[2], area.uiX) ||
        !Number(argv[3], area.uiY) || !Number(argv[4], area.uiWidth) ||
        !Number(argv[5], area.uiHeight) || !Number(argv[6], threads) || threads > 1024)
        return Refusal("The HTJ2K decoder process was called wrongly.") ? 0 : 1;
    struct stat st;
    // Standard input must be a regular, non-empty file so that it can be mapped whole.
    if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return Refusal("The HTJ2K decoder process got no codestream.") ? 0 : 1;
    const size_t size = size_t(st.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, 0, 0);
    if (bytes == MAP_FAILED)
        return Refusal("The HTJ2K decoder process cannot map the codestream.") ? 0 : 1;
    bool sent = false;
    try {
        jp2_decoder decoder;
        decoder.Open(static_cast<const uint8_t*>(bytes), size, int(threads));
        // The areas of these codestreams are decoded as whole tiles, then cut.
        decoder.SetWholeTilesOnly();
        std::vector<jp2_apart::SExpected> expected;
        SLxJ2KArea clipped = area;
        uint32_t level = reduce;
        // Expect may adjust the level and the clipped area it is passed, and fills in one expected
        // window per component.
        if (!jp2_apart::Expect(decoder.Header(), level, clipped, expected))
            throw CLxJP2ErrorException("The area lies outside the image.", -9);
        Gather gather(expected);
        // The decoder hands its blocks to gather.Block, which places them in the windows.
        decoder.DecodeHere(reduce, area, gather);
        sent = gather.Send();
    } catch (const CLxJP2ErrorException& e) {
        // Only codec errors and refused memory become refusal replies. Any other exception leaves
        // main.
        sent = Refusal(e.GetText());
    } catch (const std::bad_alloc&) {
        sent = Refusal("The HTJ2K decoder process ran out of memory.");
    }
    // The mapping is released only after the decoder's scope has ended.
    munmap(bytes, size);
    return sent ? 0 : 1;
}
