// The reply of the program apart, read as outside bytes: every field is
// compared with what the host's own reading of the header expects before
// any sample is read, and every sample must fit its component's precision,
// as the library's own decoding guarantees.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Apart.h"

namespace
{

// Formats the reason into a fixed 256-byte buffer, so a longer reason is cut short. It always
// throws with code -9.
[[noreturn]] void Malformed(const char* what)
{
    char text[256];
    std::snprintf(text, sizeof text, "The HTJ2K decoder process gave a malformed reply (%s).",
                  what);
    throw CLxJP2ErrorException(text, -9);
}

// Reads four bytes as a little-endian word, so the bytes 01 02 00 00 give 513. A short read throws
// and names the field that was expected.
uint32_t Word(jp2_apart::reader read, void* user, const char* field)
{
    uint8_t b[4];
    if (!read(user, b, 4)) {
        char what[96];
        std::snprintf(what, sizeof what, "it ends before its %s", field);
        Malformed(what);
    }
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Copies each sample out with memcpy, so the reply's buffer needs no alignment for T. Each value
// is widened to int64 so every width compares against the same bounds.
template <class T> bool InRange(const uint8_t* p, size_t count, int64_t lo, int64_t hi)
{
    for (size_t i = 0; i < count; ++i) {
        T v;
        memcpy(&v, p + i * sizeof(T), sizeof(T));
        if (int64_t(v) < lo || int64_t(v) > hi)
            return false;
    }
    return true;
}

// Builds the bounds from the component's precision. Signed 12 bits gives -2048..2047, and unsigned
// 8 bits gives 0..255. The number of samples is the buffer size divided by the sample size.
bool SamplesFit(const std::vector<uint8_t>& data, const jp2_apart::SExpected& e)
{
    // Clamping keeps the shifts below from using a zero or negative count, or one past 32 bits.
    const int bits = std::clamp(e.iPrecision, 1, 32);
    const int64_t lo = e.bSigned ? -(int64_t(1) << (bits - 1)) : 0;
    const int64_t hi = e.bSigned ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
    const size_t count = data.size() / e.uiBytes;
    switch (e.uiBytes) {
    case 1:
        return e.bSigned ? InRange<int8_t>(data.data(), count, lo, hi)
                         : InRange<uint8_t>(data.data(), count, lo, hi);
    case 2:
        return e.bSigned ? InRange<int16_t>(data.data(), count, lo, hi)
                         : InRange<uint16_t>(data.data(), count, lo, hi);
    default:
        return InRange<int32_t>(data.data(), count, lo, hi);
    }
}

} // namespace

namespace jp2_apart
{

// Clips the area as DecodeHere does, so the windows agree with the other process. For an image 100
// wide, uiX 90 with width 20 becomes width 10. It returns false when the area starts outside the
// image or clips to nothing.
bool Expect(const SLxJ2KHeader& header, uint32_t& reduce, SLxJ2KArea& area,
            std::vector<SExpected>& expected)
{
    // As jp2_decoder::DecodeHere clips them.
    if (area.uiX >= header.Width() || area.uiY >= header.Height())
        return false;
    area.uiWidth = std::min(area.uiWidth, header.Width() - area.uiX);
    area.uiHeight = std::min(area.uiHeight, header.Height() - area.uiY);
    if (!area.uiWidth || !area.uiHeight)
        return false;
    // A reduce level above MaxReduce is lowered to it, and the windows are computed at the lowered
    // level.
    reduce = std::min(reduce, header.MaxReduce());
    expected.assign(header.components.size(), {});
    for (size_t c = 0; c < expected.size(); ++c) {
        const SLxJ2KComponent& comp = header.components[c];
        SExpected& e = expected[c];
        e.window = LX_J2KComponentWindow(header, uint32_t(c), area, reduce);
        e.iPrecision = comp.iPrecision;
        e.bSigned = comp.bSigned;
        e.uiBytes = BytesPerSample(comp.iPrecision);
    }
    return true;
}

// The reply is read in a fixed order: the magic, then a kind word, then either a refusal text or
// one record per component. A record holds the window's four words, the sample size, the
// signedness and then the samples. Any mismatch with `expected` throws before the samples are
// used.
void ReadReply(reader read, void* user, const std::vector<SExpected>& expected,
               std::vector<std::vector<uint8_t>>& store, std::vector<SLxJ2KPlane>& planes,
               std::string& refusal)
{
    // An empty refusal on return tells the caller that samples were read.
    refusal.clear();
    uint8_t magic[4];
    if (!read(user, magic, 4))
        Malformed("it is empty or cut in its first bytes");
    if (memcmp(magic, kMagic, 4) != 0)
        Malformed("it does not start with LXHT");
    const uint32_t kind = Word(read, user, "kind");
    if (kind == kRefusal) {
        const uint32_t length = Word(read, user, "text length");
        if (length > kMostText)
            Malformed("its text is longer than 255 bytes");
        // The length was checked against kMostText just above, so the text fits this buffer.
        char text[kMostText];
        if (!read(user, reinterpret_cast<uint8_t*>(text), length))
            Malformed("it ends inside its text");
        refusal.assign(text, length);
        // Each byte outside printable ASCII becomes '?', so the text can be shown as it is.
        for (char& ch : refusal)
            if (uint8_t(ch) < 0x20 || uint8_t(ch) > 0x7E)
                ch = '?';
        if (refusal.empty())
            refusal = "The HTJ2K decoder process refused the codestream without a reason.";
        return;
    }
    if (kind != kSamples)
        Malformed("it is of an unknown kind");
    if (Word(read, user, "component count") != expected.size())
        Malformed("its component count differs from the header's");
    // The planes point into `store`, so `store` must outlive them and must not be resized while
    // they are used.
    store.assign(expected.size(), {});
    planes.assign(expected.size(), {});
    for (size_t c = 0; c < expected.size(); ++c) {
        const SExpected& e = expected[c];
        const uint32_t x0 = Word(read, user, "window"), y0 = Word(read, user, "window"),
                       x1 = Word(read, user, "window"), y1 = Word(read, user, "window");
        if (x0 != e.window.uiX0 || y0 != e.window.uiY0 || x1 != e.window.uiX1 ||
            y1 != e.window.uiY1)
            Malformed("a component's window differs from the requested one");
        if (Word(read, user, "sample size") != e.uiBytes)
            Malformed("a component's sample size differs from its precision's");
        if (Word(read, user, "signedness") != uint32_t(e.bSigned))
            Malformed("a component's signedness differs from the header's");
        std::vector<uint8_t>& data = store[c];
        data.resize(size_t(e.window.Width()) * e.window.Height() * e.uiBytes);
        // A window of zero width or height reads nothing.
        if (!data.empty() && !read(user, data.data(), data.size()))
            Malformed("it ends inside a component's samples");
        if (!SamplesFit(data, e))
            Malformed("a sample lies outside its component's precision");
        // uiX and uiY stay 0, so each plane starts at its window's origin.
        SLxJ2KPlane& p = planes[c];
        p.pData = data.data();
        p.uiBytes = e.uiBytes;
        p.bSigned = e.bSigned;
        p.uiWidth = e.window.Width();
        p.uiHeight = e.window.Height();
    }
}

} // namespace jp2_apart
