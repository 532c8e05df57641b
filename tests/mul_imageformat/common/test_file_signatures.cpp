// How each format tells its files by their first bytes, the one test that
// the document writer and the document reader's refusal reason ask.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Signature.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Signature.h"
#include "test_support.h"

namespace
{

// The first bytes of a chunk file as the chunker writes them.
std::vector<uint8_t> Qx2Head()
{
    CLxByteArray block;
    CLxFileChunker chunker;
    CLxStringA version("Ver2.1");
    EXPECT_EQ(0, chunker.OpenMemory(&block, false, false, version));
    EXPECT_EQ(0, chunker.Finalize());
    return std::vector<uint8_t>(block.GetData(), block.GetData() + block.GetSize());
}

TEST(FileSignatures, Qx2TellsItsSignatureChunkFromNearMisses)
{
    const std::vector<uint8_t> file = Qx2Head();
    ASSERT_GE(file.size(), LX_QX2_SIGNATURE_HEAD_SIZE);
    const struct {
        const char* label;
        size_t at;   // byte changed (SIZE_MAX: none)
        size_t size; // bytes offered
        bool mine;
    } cases[] = {
        {"the written signature chunk", SIZE_MAX, LX_QX2_SIGNATURE_HEAD_SIZE, true},
        {"the whole file", SIZE_MAX, file.size(), true},
        {"one byte short", SIZE_MAX, LX_QX2_SIGNATURE_HEAD_SIZE - 1, false},
        {"nothing", SIZE_MAX, 0, false},
        {"another magic", 0, LX_QX2_SIGNATURE_HEAD_SIZE, false},
        {"another name length", 4, LX_QX2_SIGNATURE_HEAD_SIZE, false},
        {"another data length", 8, LX_QX2_SIGNATURE_HEAD_SIZE, false},
        {"a data length past 4 GiB", 12, LX_QX2_SIGNATURE_HEAD_SIZE, false},
        {"another first name byte", 16, LX_QX2_SIGNATURE_HEAD_SIZE, false},
        {"another last name byte", 47, LX_QX2_SIGNATURE_HEAD_SIZE, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(file);
        if (c.at != SIZE_MAX)
            bytes[c.at] ^= 0x01;
        EXPECT_EQ(c.mine, LX_IsQx2SignatureHead(bytes.data(), c.size)) << c.label;
    }
    EXPECT_FALSE(LX_IsQx2SignatureHead(nullptr, LX_QX2_SIGNATURE_HEAD_SIZE));
}

TEST(FileSignatures, Qx2AsksTheFileAtAPath)
{
    ScopedTempDir dir;
    const std::vector<uint8_t> head = Qx2Head();
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream((dir.path() / name).string(), std::ios::binary) << bytes;
        return dir.u16(name);
    };
    EXPECT_EQ(1, LX_IsQx2File(write("doc.qx2", std::string(head.begin(), head.end())).c_str()));
    EXPECT_EQ(0, LX_IsQx2File(write("text.qx2", "not a document at all\n").c_str()));
    EXPECT_EQ(0, LX_IsQx2File(write("empty.qx2", "").c_str()));
    EXPECT_EQ(0,
              LX_IsQx2File(write("cut.qx2", std::string(head.begin(), head.begin() + 47)).c_str()));
    errno = 0;
    EXPECT_EQ(-1, LX_IsQx2File(dir.u16("missing.qx2").c_str()));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, LX_IsQx2File(nullptr));
}

TEST(FileSignatures, Jp2TellsItsSignatureBoxAndABareCodestream)
{
    const std::string jp2("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12);
    const std::string raw("\xFF\x4F\xFF\x51\x00\x29", 6);
    const struct {
        const char* label;
        std::string bytes;
        ELxJp2Head kind;
    } cases[] = {
        {"the signature box", jp2, ELxJp2Head::eJp2},
        {"the signature box and more", jp2 + std::string("\x00\x00\x00\x14", 4) + "ftyp",
         ELxJp2Head::eJp2},
        {"one byte short", jp2.substr(0, 11), ELxJp2Head::eOther},
        {"another box length", std::string("\x00\x00\x00\x0D", 4) + jp2.substr(4),
         ELxJp2Head::eOther},
        {"another box type", jp2.substr(0, 4) + "jp  " + jp2.substr(8), ELxJp2Head::eOther},
        {"another signature word", jp2.substr(0, 11) + "\x0B", ELxJp2Head::eOther},
        {"a codestream's SOC and SIZ", raw, ELxJp2Head::eCodestream},
        {"SOC and SIZ alone", raw.substr(0, 4), ELxJp2Head::eCodestream},
        {"SOC without SIZ", raw.substr(0, 2) + std::string("\xFF\x52", 2), ELxJp2Head::eOther},
        {"a QX2 file", std::string("\xDA\xCE\xBE\x0A", 4) + std::string(44, '\0'),
         ELxJp2Head::eOther},
        {"nothing", "", ELxJp2Head::eOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind,
                  LX_Jp2HeadKind(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()))
            << c.label;
    EXPECT_EQ(ELxJp2Head::eOther, LX_Jp2HeadKind(nullptr, 12));
}

} // namespace
