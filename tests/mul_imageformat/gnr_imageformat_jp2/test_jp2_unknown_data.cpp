// The JPEG 2000 keeper of foreign boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "file_size_limit.h"
#include "mul_imageformat/common/keeper_test_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2UnknownData.h"
#include "w32_system/LxFileAPI.h"

namespace
{

// Builds n bytes from seed + 13 x i, wrapping at 256, so seed 1 gives 1, 14, 27, and so on.
// Different seeds give different contents, so a chunk read back from the wrong place fails the
// comparison.
std::vector<uint8_t> bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + 13 * i);
    return b;
}

// Collects a whole chunk in 128-byte pieces. Each call asks for the bytes at the offset already
// read, and the loop ends when a call copies nothing. For example, a 300-byte chunk arrives as
// 128, 128, 44 and then 0.
std::vector<uint8_t> readChunk(ILxImageUnknownData& keeper, uint32_t index)
{
    std::vector<uint8_t> all, piece(128);
    for (;;) {
        // The size is in and out: it goes in as the room in the piece and comes back as the count
        // of bytes copied.
        uint32_t size = static_cast<uint32_t>(piece.size());
        EXPECT_EQ(0, keeper.ReadChunkData(index, all.size(), piece.data(), &size));
        if (!size)
            return all;
        all.insert(all.end(), piece.begin(), piece.begin() + size);
    }
}

TEST(JP2UnknownData, BoxesReadBackAndLeaveNoFile)
{
    ScopedTmpdir tmp;
    // The keeper is reference counted: one AddRef here, and the Release at the end must return 0
    // to show the last reference went away.
    auto* keeper = new CLxJP2UnknownData(CLxStringA("JPEG2000"));
    keeper->AddRef();

    const auto xml1 = bytes(300, 1), xml2 = bytes(500, 2), uuid = bytes(16, 3), data = bytes(40, 4);
    ASSERT_EQ(0, keeper->AppendChunk(CLxJP2UnknownData::udtXMLBox, xml1.data(), 300));
    ASSERT_EQ(0, keeper->AppendChunk(CLxJP2UnknownData::udtXMLBox, xml2.data(), 500));
    ASSERT_EQ(0, keeper->AppendChunk(CLxJP2UnknownData::udtUUIDBox, uuid.data(), 16));
    // AppendChunkData extends chunk index 2, the UUID box, so that box reads back as its 16 bytes
    // followed by these 40.
    ASSERT_EQ(0, keeper->AppendChunkData(2, data.data(), 40));

    EXPECT_EQ(3u, keeper->GetChunkCount());
    EXPECT_EQ(xml1, readChunk(*keeper, 0));
    EXPECT_EQ(xml2, readChunk(*keeper, 1));
    std::vector<uint8_t> box(uuid);
    box.insert(box.end(), data.begin(), data.end());
    EXPECT_EQ(box, readChunk(*keeper, 2));
    EXPECT_EQ(CLxJP2UnknownData::udtUUIDBox, keeper->GetChunkType(2));

    // The second box's bytes follow the first one's in the temporary file.
    const auto files = tmp.files();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0u, files[0].rfind("jp2_unknown", 0));
    // 856 is 300 + 500 + 16 + 40: every box's bytes share one temporary file, in the order they
    // were appended.
    EXPECT_EQ(856u, std::filesystem::file_size(tmp.path() / files[0]));
    std::vector<uint8_t> second(500);
    FILE* f = fopen((tmp.path() / files[0]).c_str(), "rb");
    ASSERT_NE(nullptr, f);
    fseek(f, 300, SEEK_SET);
    ASSERT_EQ(500u, fread(second.data(), 1, 500, f));
    fclose(f);
    EXPECT_EQ(xml2, second);

    CLxStringA id;
    EXPECT_EQ(0, keeper->GetFormatID(id));
    EXPECT_STREQ("JPEG2000", id);

    // After the last reference goes, the temporary directory must be empty, so the keeper removes
    // its file when it is destroyed.
    EXPECT_EQ(0u, keeper->Release());
    EXPECT_TRUE(tmp.files().empty());
}

// A box whose bytes the temporary file refuses (a file-size limit) is not
// kept, not even empty; the boxes before it and after it read back whole.
TEST(JP2UnknownData, ABoxWhoseBytesCannotBeStoredIsNotKept)
{
    ScopedTmpdir tmp;
    auto* keeper = new CLxJP2UnknownData(CLxStringA("JPEG2000"));
    keeper->AddRef();
    const auto first = bytes(100, 1), large = bytes(5000, 2);
    ASSERT_EQ(0, keeper->AppendChunk(CLxJP2UnknownData::udtXMLBox, first.data(), 100));

    // The limit caps file size at 1000 bytes, so the first box's 100 bytes fit and the 5000-byte
    // box cannot. The limit is lifted before any assertion, so a failing check cannot leave it in
    // force for later writes.
    lxtest::FileSizeLimit limit;
    ASSERT_TRUE(limit.Set(1000));
    const int refused = keeper->AppendChunk(CLxJP2UnknownData::udtXMLBox, large.data(), 5000);
    limit.Lift();

    EXPECT_EQ(LX_FILE_E_WRITE, refused);
    EXPECT_EQ(1u, keeper->GetChunkCount());
    EXPECT_EQ(first, readChunk(*keeper, 0));
    // The same 5000 bytes go in once the limit is lifted, which shows that the refused write left
    // the keeper usable.
    ASSERT_EQ(0, keeper->AppendChunk(CLxJP2UnknownData::udtUUIDBox, large.data(), 5000));
    EXPECT_EQ(2u, keeper->GetChunkCount());
    EXPECT_EQ(large, readChunk(*keeper, 1));
    EXPECT_EQ(0u, keeper->Release());
}

} // namespace
