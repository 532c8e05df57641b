// Writes the seed corpus of fuzz_jp2_apart: replies of one to three
// components of 8, 12 and 16 bits, signed and not, a refusal, and
// codestreams: the public HTJ2K one, cut and with flipped code-block bytes,
// and a classic one whose header claims high-throughput blocks.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "corpus_output.h"
#include "fuzz/jp2_apart_fuzz_input.h"
#include "jp2_document_writer.h"

namespace
{

// Builds the seed inputs of fuzz_jp2_apart and writes each one through corpus::Save into the
// folder given in argv[1]. corpus::folder has to be set before the first Save. The public HTJ2K
// codestream is read once and reused four ways: whole, reduced, cut and with one byte flipped. A
// small classic codestream has its coding-style marker patched.
void Save(const std::string& name, const apart_fuzz::Bytes& b)
{
    corpus::Save(name, std::string(b.begin(), b.end()));
}

apart_fuzz::Bytes Codestream(uint8_t reduce, const apart_fuzz::Bytes& cs)
{
    // The lead byte is 1 + 2 * reduce, so reduce 0 gives 1 and reduce 1 gives 3. The codestream
    // bytes follow it unchanged.
    apart_fuzz::Bytes b = {uint8_t(1 + 2 * reduce)};
    b.insert(b.end(), cs.begin(), cs.end());
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    corpus::folder = argv[1];
    std::error_code made;
    std::filesystem::create_directories(corpus::folder, made);
    using apart_fuzz::SComponent;
    Save("reply_grey8", apart_fuzz::ReplyInput({{0, 0, 5, 3, 8, false}}, 200));
    Save("reply_three",
         apart_fuzz::ReplyInput(
             {{1, 2, 4, 2, 12, false}, {0, 1, 2, 1, 12, true}, {3, 3, 1, 1, 16, false}}, 7));
    Save("reply_empty_window", apart_fuzz::ReplyInput({{4, 4, 0, 2, 8, true}}, 0));
    Save("reply_refusal", apart_fuzz::RefusalInput("Stream too short", 16));
    std::ifstream in(std::string(LXTEST_PUBLIC_CODESTREAMS) + "/byte_causal.jhc", std::ios::binary);
    const apart_fuzz::Bytes ht((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // A missing or short file stops the run with exit 1 before any codestream seed is written.
    if (ht.size() < 64) {
        std::printf("byte_causal.jhc not read\n");
        return 1;
    }
    Save("htj2k", Codestream(0, ht));
    Save("htj2k_reduced", Codestream(1, ht));
    Save("htj2k_cut", Codestream(0, apart_fuzz::Bytes(ht.begin(), ht.end() - 40)));
    apart_fuzz::Bytes flipped = ht;
    // Byte three from the end comes before the two-byte end marker, so the marker survives the
    // flip.
    flipped[flipped.size() - 3] ^= 0x81;
    Save("htj2k_flipped", Codestream(0, flipped));
    jp2doc::EncodeOptions o;
    o.resolutions = 2;
    apart_fuzz::Bytes claimed = jp2doc::Encode(jp2doc::MakePicture(12, 8, 1, 8), o);
    // Starting at 2 skips the start marker. The bound keeps offset 12 of the first COD marker (FF
    // 52), its code-block style byte, in range.
    for (size_t i = 2; i + 13 < claimed.size(); ++i)
        if (claimed[i] == 0xFF && claimed[i + 1] == 0x52) {
            claimed[i + 12] |= 0x40;
            break;
        }
    Save("classic_called_ht", Codestream(0, claimed));
    std::printf("%d failures\n", corpus::failures);
    return corpus::failures ? 1 : 0;
}
