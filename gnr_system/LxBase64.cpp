/*
 * Encodes bytes as Base64 text and decodes such text back, holding both forms in two malloc-owned
 * buffers that the coder reuses between calls. Encode puts the raw bytes in the decode buffer and
 * writes groups of four characters to the encode buffer. Decoding first copies the text,
 * whitespace dropped, into the encode buffer, then DecodeStored turns it into bytes in the decode
 * buffer. Both buffers go through Prepare, which zero-fills them and keeps capacity above the data
 * length, so the byte after the data is zero. A failed call leaves the affected buffer with zero
 * valid length.
 */
#include "gnr_system/LxBase64.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "gnr_system/string/LxString.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// The standard Base64 alphabet: a character's position is its six-bit value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Any value of 64 or more marks a byte outside the alphabet; DecodeStored tests values against 64.
constexpr unsigned char kNotInAlphabet = 254;

// Six-bit value of each byte, kNotInAlphabet for the others ("=" included:
// padding is recognised by position, never decoded).
constexpr std::array<unsigned char, 256> MakeDecodeTable()
{
    std::array<unsigned char, 256> table{};
    for (auto& entry : table)
        entry = kNotInAlphabet;
    for (unsigned i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

constexpr std::array<unsigned char, 256> kDecodeTable = MakeDecodeTable();

constexpr unsigned kGrowStep = 4096;

// Gives block more than n bytes of capacity (the next multiple of the step
// above n when it has fewer), all zero, none valid. On refusal the block is
// released.
template <class T> bool Prepare(T*& block, unsigned& capacity, unsigned& used, unsigned n)
{
    used = 0;
    if (capacity <= n) {
        std::free(block);
        block = nullptr;
        capacity = 0;
        // For n = 100 this is 4096 bytes, for n = 4096 it is 8192, so capacity always ends
        // strictly above n.
        const uint64_t size = (uint64_t(n / kGrowStep) + 1) * kGrowStep;
        if (size > UINT32_MAX)
            return false;
        block = static_cast<T*>(std::malloc(size));
        if (!block) {
            // Counted: a caller cannot tell a refused text from an empty one.
            lxmem::NoteRefusedBlock();
            return false;
        }
        capacity = unsigned(size);
    }
    // The whole block is cleared even when it is reused, so stale data of an earlier call never
    // shows past the new length.
    std::memset(block, 0, capacity);
    return true;
}

// A copy of n items at data in own, counted when refused.
template <class T> bool CopyApart(std::vector<T>& own, const T* data, unsigned n)
{
    try {
        own.assign(data, data + n);
        return true;
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        return false;
    }
}

bool PointsInto(const void* p, const void* block, unsigned capacity)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // Compared as integers, and as an offset below capacity, so a pointer just past the block does
    // not count as inside.
    return block && address >= start && address - start < capacity;
}

// Copies the whole capacity, zero tail included; null when there is nothing to copy or malloc
// refuses.
template <class T> T* Duplicate(const T* block, unsigned capacity)
{
    if (!block)
        return nullptr;
    T* copy = static_cast<T*>(std::malloc(capacity));
    if (copy)
        std::memcpy(copy, block, capacity);
    return copy;
}

} // namespace

Base64Coder::Base64Coder()
    : m_pDBuffer(nullptr), m_pEBuffer(nullptr), m_nDBufLen(0), m_nEBufLen(0), m_nDDataLen(0),
      m_nEDataLen(0)
{
}

// A buffer that fails to duplicate leaves the copy with that side empty, with zero lengths,
// instead of throwing.
Base64Coder::Base64Coder(const Base64Coder& other)
    : m_pDBuffer(Duplicate(other.m_pDBuffer, other.m_nDBufLen)),
      m_pEBuffer(Duplicate(other.m_pEBuffer, other.m_nEBufLen)),
      m_nDBufLen(m_pDBuffer ? other.m_nDBufLen : 0), m_nEBufLen(m_pEBuffer ? other.m_nEBufLen : 0),
      m_nDDataLen(m_pDBuffer ? other.m_nDDataLen : 0),
      m_nEDataLen(m_pEBuffer ? other.m_nEDataLen : 0)
{
}

Base64Coder& Base64Coder::operator=(const Base64Coder& other)
{
    if (this != &other) {
        // Copy-and-swap: the old buffers end up in copy and are freed by its destructor.
        Base64Coder copy(other);
        std::swap(m_pDBuffer, copy.m_pDBuffer);
        std::swap(m_pEBuffer, copy.m_pEBuffer);
        std::swap(m_nDBufLen, copy.m_nDBufLen);
        std::swap(m_nEBufLen, copy.m_nEBufLen);
        std::swap(m_nDDataLen, copy.m_nDDataLen);
        std::swap(m_nEDataLen, copy.m_nEDataLen);
    }
    return *this;
}

Base64Coder::~Base64Coder()
{
    Release();
}

void Base64Coder::Release()
{
    std::free(m_pDBuffer);
    std::free(m_pEBuffer);
    m_pDBuffer = nullptr;
    m_pEBuffer = nullptr;
    m_nDBufLen = m_nEBufLen = m_nDDataLen = m_nEDataLen = 0;
}

bool Base64Coder::Encode(const unsigned char* data, unsigned n)
{
    // Four characters per started group of three bytes: n = 5 gives (7 / 3) x 4 = 8.
    const uint64_t chars = (uint64_t(n) + 2) / 3 * 4;
    // The raw bytes are kept in the decode buffer, so Encode also replaces what DecodedBuffer
    // returns.
    if (chars >= UINT32_MAX || !SetDecodeBuffer(data, n) || !AllocEncode(unsigned(chars))) {
        AllocEncode(0);
        return false;
    }
    TempBucket bytes, values;
    for (unsigned i = 0; i < n; i += 3) {
        bytes.Clear();
        // Only the last group may be short, holding 1 or 2 bytes.
        bytes.nSize = static_cast<unsigned char>(n - i < 3 ? n - i : 3);
        std::memcpy(bytes.nData, m_pDBuffer + i, bytes.nSize);
        _EncodeRaw(bytes, values);
        char* group = m_pEBuffer + m_nEDataLen;
        _EncodeToBuffer(values, group);
        // A short group yields nSize + 1 values, so 2 bytes leave one '=' and 1 byte leaves two.
        for (unsigned k = values.nSize; k < 4; ++k)
            group[k] = '=';
        m_nEDataLen += 4;
    }
    return true;
}

bool Base64Coder::DecodeA(const CLxStringA& text)
{
    return _DecodeA(text.GetString(), unsigned(text.GetLength()));
}

bool Base64Coder::DecodeW(const char16_t* text)
{
    size_t n = 0;
    // A null text counts as empty, length 0.
    while (text && text[n] != 0)
        ++n;
    if (n >= UINT32_MAX) {
        AllocDecode(0);
        return false;
    }
    return _DecodeW(text, unsigned(n));
}

const unsigned char* Base64Coder::DecodedBuffer(unsigned* size) const
{
    if (size)
        *size = m_nDDataLen;
    return m_pDBuffer;
}

const char* Base64Coder::EncodedBuffer(unsigned* size) const
{
    if (size)
        *size = m_nEDataLen;
    return m_pEBuffer;
}

bool Base64Coder::AllocEncode(unsigned n)
{
    return Prepare(m_pEBuffer, m_nEBufLen, m_nEDataLen, n);
}

bool Base64Coder::AllocDecode(unsigned n)
{
    return Prepare(m_pDBuffer, m_nDBufLen, m_nDDataLen, n);
}

bool Base64Coder::SetEncodeBufferA(const char* text, unsigned n)
{
    if (n > 0 && !text) {
        AllocEncode(0);
        return false;
    }
    // Preparing the buffer would wipe a text that lies in it.
    std::vector<char> own;
    // Prepare clears this buffer and may free it, so a text lying in it is copied first.
    if (PointsInto(text, m_pEBuffer, m_nEBufLen)) {
        if (!CopyApart(own, text, n)) {
            AllocEncode(0);
            return false;
        }
        text = own.data();
    }
    if (!AllocEncode(n))
        return false;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Whitespace is dropped here, so m_nEDataLen counts only the kept characters.
        if (!_IsBadMimeChar(c))
            m_pEBuffer[m_nEDataLen++] = char(c);
    }
    return true;
}

bool Base64Coder::SetEncodeBufferW(const char16_t* text, unsigned n)
{
    if (!AllocEncode(n))
        return false;
    if (n > 0 && !text)
        return false;
    for (unsigned i = 0; i < n; ++i) {
        if (_IsBadMimeChar(text[i]))
            continue;
        // Wide characters above 0xFF cannot be stored in the char buffer, so the whole text is
        // refused and the buffer emptied.
        if (text[i] > 0xFF) {
            AllocEncode(0);
            return false;
        }
        m_pEBuffer[m_nEDataLen++] = char(text[i]);
    }
    return true;
}

bool Base64Coder::SetDecodeBuffer(const unsigned char* data, unsigned n)
{
    if (n > 0 && !data) {
        AllocDecode(0);
        return false;
    }
    std::vector<unsigned char> own;
    if (PointsInto(data, m_pDBuffer, m_nDBufLen)) {
        if (!CopyApart(own, data, n)) {
            AllocDecode(0);
            return false;
        }
        data = own.data();
    }
    // A source inside the buffer has already been copied apart, so the wipe cannot lose it.
    if (!AllocDecode(n))
        return false;
    if (n > 0)
        std::memcpy(m_pDBuffer, data, n);
    m_nDDataLen = n;
    return true;
}

bool Base64Coder::_DecodeA(const char* text, unsigned n)
{
    if (!SetEncodeBufferA(text, n)) {
        // The decode buffer is emptied too, so a failed decode never leaves an earlier result
        // readable.
        AllocDecode(0);
        return false;
    }
    return DecodeStored();
}

bool Base64Coder::_DecodeW(const char16_t* text, unsigned n)
{
    if (!SetEncodeBufferW(text, n)) {
        AllocDecode(0);
        return false;
    }
    return DecodeStored();
}

bool Base64Coder::DecodeStored()
{
    // n characters never give more than n bytes.
    if (!AllocDecode(m_nEDataLen))
        return false;

    // Padding may only complete the last group.
    unsigned n = m_nEDataLen;
    unsigned pads = 0;
    // At most two '=' are stripped; a third one stays in the text and fails the alphabet check
    // below.
    while (n > 0 && pads < 2 && m_pEBuffer[n - 1] == '=') {
        --n;
        ++pads;
    }
    // One leftover character carries only six bits, less than a byte. Padding must fill the last
    // group: "QQ==" (n 2, pads 2) passes, "QQ=" (n 2, pads 1) fails, and unpadded "QQ" is also
    // accepted.
    bool valid = n % 4 != 1 && (pads == 0 || (n + pads) % 4 == 0);

    TempBucket values, bytes;
    for (unsigned i = 0; valid && i < n; i += 4) {
        values.Clear();
        values.nSize = static_cast<unsigned char>(n - i < 4 ? n - i : 4);
        for (unsigned k = 0; k < values.nSize; ++k) {
            values.nData[k] = kDecodeTable[static_cast<unsigned char>(m_pEBuffer[i + k])];
            // A '=' inside the text maps to kNotInAlphabet and ends decoding here.
            valid = valid && values.nData[k] < 64;
        }
        if (valid) {
            _DecodeRaw(values, bytes);
            // A group of c characters adds c - 1 bytes: "QQ" gives the single byte 65.
            m_nDDataLen += _DecodeToBuffer(bytes, m_pDBuffer + m_nDDataLen);
        }
    }
    // Bytes decoded before the bad group are wiped, so an invalid text gives zero length.
    if (!valid) {
        std::memset(m_pDBuffer, 0, m_nDDataLen);
        m_nDDataLen = 0;
    }
    return valid;
}

void Base64Coder::_EncodeToBuffer(const TempBucket& values, char* out)
{
    // Masking with 63 keeps each index inside the alphabet.
    for (unsigned k = 0; k < 4; ++k)
        out[k] = kAlphabet[values.nData[k] & 63];
}

unsigned Base64Coder::_DecodeToBuffer(const TempBucket& bytes, unsigned char* out)
{
    std::memcpy(out, bytes.nData, bytes.nSize);
    return bytes.nSize;
}

void Base64Coder::_EncodeRaw(const TempBucket& bytes, TempBucket& values)
{
    const unsigned b0 = bytes.nData[0], b1 = bytes.nData[1], b2 = bytes.nData[2];
    values.nData[0] = static_cast<unsigned char>(b0 >> 2);
    values.nData[1] = static_cast<unsigned char>(((b0 << 4) | (b1 >> 4)) & 63);
    values.nData[2] = static_cast<unsigned char>(((b1 << 2) | (b2 >> 6)) & 63);
    values.nData[3] = static_cast<unsigned char>(b2 & 63);
    // Three bytes give four values, two give three, one gives two.
    values.nSize = static_cast<unsigned char>(bytes.nSize + 1);
}

void Base64Coder::_DecodeRaw(const TempBucket& values, TempBucket& bytes)
{
    const unsigned a0 = values.nData[0], a1 = values.nData[1], a2 = values.nData[2],
                   a3 = values.nData[3];
    bytes.nData[0] = static_cast<unsigned char>((a0 << 2) | (a1 >> 4));
    bytes.nData[1] = static_cast<unsigned char>((a1 << 4) | (a2 >> 2));
    bytes.nData[2] = static_cast<unsigned char>((a2 << 6) | a3);
    bytes.nData[3] = 0;
    // Four values give three bytes, three give two, two give one.
    bytes.nSize = static_cast<unsigned char>(values.nSize - 1);
}

bool Base64Coder::_IsBadMimeChar(unsigned c) const
{
    // Codes 7 to 13 and the space, which decoding skips.
    return (c >= 7 && c <= 13) || c == ' ';
}
