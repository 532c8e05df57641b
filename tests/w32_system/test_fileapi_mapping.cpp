// File views at page granularity.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "test_fileapi_support.h"

namespace
{

class FileMapping : public FileApiTest
{
  protected:
    void SetUp() override
    {
        // The file is three pages plus 100 bytes, filled with a 23-letter cycle. 23 does not
        // divide a power-of-two page size, so chunks at different page offsets differ. It is
        // opened with 3.
        m_page = size_t(sysconf(_SC_PAGESIZE));
        m_bytes.resize(m_page * 3 + 100);
        for (size_t i = 0; i < m_bytes.size(); ++i)
            m_bytes[i] = char('a' + i % 23);
        WriteBytes(p8("f"), m_bytes);
        ASSERT_EQ(m_file.open(p16("f"), 3), 0);
    }

    size_t m_page = 0;
    std::string m_bytes;
    ScopedFile m_file;
};

TEST_F(FileMapping, ViewStartsAtThePageOfTheOffset)
{
    const size_t offset = m_page + 368;
    void* address = nullptr;
    // With a 4096-byte page the offset is 4464. The view starts at the page boundary 4096, and the
    // returned address points 368 bytes into it.
    ASSERT_EQ(LX_MapFile(m_file.get(), 1, uint32_t(offset), 0, 100, &address), 0);
    EXPECT_EQ(uintptr_t(address) % m_page, 368u);
    EXPECT_EQ(std::memcmp(address, m_bytes.data() + offset, 100), 0);
    // The whole first page of the view is there, from the rounded offset.
    EXPECT_EQ(std::memcmp(static_cast<char*>(address) - 368, m_bytes.data() + m_page, 368), 0);
    EXPECT_EQ(LX_UnmapFile(address), 0);
    // Unmapping the same address a second time fails with -9.
    EXPECT_EQ(LX_UnmapFile(address), -9);
}

TEST_F(FileMapping, SharedWritesReachTheFileAndPrivateOnesDoNot)
{
    void* shared = nullptr;
    // Bytes written through a mode 2 view reach the file at offset 10. Bytes written through mode
    // 3 at offset 20 show only in the view, and the file keeps its letters.
    ASSERT_EQ(LX_MapFile(m_file.get(), 2, 10, 0, 5, &shared), 0);
    std::memcpy(shared, "WRITE", 5);
    EXPECT_EQ(LX_UnmapFile(shared), 0);

    void* priv = nullptr;
    ASSERT_EQ(LX_MapFile(m_file.get(), 3, 20, 0, 5, &priv), 0);
    std::memcpy(priv, "PRIVY", 5);
    EXPECT_EQ(std::memcmp(priv, "PRIVY", 5), 0);
    EXPECT_EQ(LX_UnmapFile(priv), 0);

    char back[30];
    uint32_t moved = 0;
    ASSERT_EQ(LX_SeekFile(m_file.get(), 0, 0, 0), 0);
    ASSERT_EQ(LX_ReadFile(m_file.get(), back, 30, &moved, nullptr), 0);
    EXPECT_EQ(std::string(back + 10, 5), "WRITE");
    EXPECT_EQ(std::string(back + 20, 5), m_bytes.substr(20, 5));
}

TEST_F(FileMapping, PastTheEndOfTheFile)
{
    void* address = nullptr;
    // Read-only and private views never reach past the file's end.
    EXPECT_EQ(LX_MapFile(m_file.get(), 1, uint32_t(m_bytes.size() - 10), 0, 20, &address), -9);
    EXPECT_EQ(LX_MapFile(m_file.get(), 3, uint32_t(m_bytes.size() + m_page), 0, 1, &address), -9);
    // A read-write view makes the file long enough.
    ASSERT_EQ(LX_MapFile(m_file.get(), 2, uint32_t(m_bytes.size()), 0, 10, &address), 0);
    std::memcpy(address, "0123456789", 10);
    EXPECT_EQ(LX_UnmapFile(address), 0);
    EXPECT_EQ(ReadBytes(p8("f")), m_bytes + "0123456789");
}

TEST_F(FileMapping, LengthZeroReachesTheEnd)
{
    void* address = nullptr;
    // Length 0 maps from offset 7 up to the end; at an offset equal to the size nothing is left,
    // which gives -9.
    ASSERT_EQ(LX_MapFile(m_file.get(), 1, 7, 0, 0, &address), 0);
    EXPECT_EQ(std::memcmp(address, m_bytes.data() + 7, m_bytes.size() - 7), 0);
    EXPECT_EQ(LX_UnmapFile(address), 0);
    EXPECT_EQ(LX_MapFile(m_file.get(), 1, uint32_t(m_bytes.size()), 0, 0, &address), -9);
}

TEST_F(FileMapping, OffsetsPastFourGiB)
{
    // With a 4096-byte page, far is 4294971397. The low word goes in the offset argument and the
    // high word 1 after it, just as the seek splits it.
    const uint64_t far = (uint64_t(1) << 32) + m_page + 5;
    ASSERT_EQ(LX_SeekFile(m_file.get(), int32_t(far & 0xFFFFFFFF), 1, 0), 0);
    uint32_t moved = 0;
    ASSERT_EQ(LX_WriteFile(m_file.get(), "far", 3, &moved, nullptr), 0);
    void* address = nullptr;
    ASSERT_EQ(LX_MapFile(m_file.get(), 1, uint32_t(far), 1, 3, &address), 0);
    EXPECT_EQ(std::memcmp(address, "far", 3), 0);
    EXPECT_EQ(LX_UnmapFile(address), 0);
}

TEST_F(FileMapping, BadArguments)
{
    void* address = nullptr;
    // Modes 0 and 4 are out of range, as is a null output; all give -4.
    EXPECT_EQ(LX_MapFile(m_file.get(), 0, 0, 0, 10, &address), -4);
    EXPECT_EQ(LX_MapFile(m_file.get(), 4, 0, 0, 10, &address), -4);
    EXPECT_EQ(LX_MapFile(m_file.get(), 1, 0, 0, 10, nullptr), -4);
    EXPECT_EQ(LX_MapFile(LX_INVALID_HFILE, 1, 0, 0, 10, &address), -9);
    EXPECT_EQ(LX_UnmapFile(nullptr), -4);
    int local = 0;
    // An address that no view returned gives -9, while null gives -4.
    EXPECT_EQ(LX_UnmapFile(&local), -9);

    ScopedFile readOnly;
    ASSERT_EQ(readOnly.open(p16("f"), 1), 0);
    // A handle opened with 1 cannot back a mode 2 view.
    EXPECT_EQ(LX_MapFile(readOnly.get(), 2, 0, 0, 10, &address), -9);
}

} // namespace
