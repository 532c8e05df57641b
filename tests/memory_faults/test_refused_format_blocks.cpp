// Formatting narrow text into wide text with each block refused in turn
// (refusal_walk.h): the conversion builds the text in a standard string, whose
// refused block once left the formatting call as an exception.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gnr_system/string/LxString.h"
#include "refusal_walk.h"
#include "w32_system/LxFormat.h"
#include "w32_system/LxUtf.h"

namespace
{

using namespace lxblocks;

// Longer than a standard string holds without a block.
constexpr char kNarrow[] = "a narrow text of more than fifteen characters";

TEST(RefusedFormatBlocks, FailCleanlyOrFormat)
{
    // The buffer is emptied on failure, as the call promises.
    const SWalkCase intoBuffer(
        "narrow into a buffer",
        [] {
            auto buffer = std::make_shared<std::u16string>(80, u'#');
            auto call = [buffer] {
                const int n = LX_snwprintf(buffer->data(), buffer->size(), u"<%hs>", kNarrow);
                return n < 0 ? n : 0;
            };
            return STrial{call, [buffer] { return LX_Utf16ToUtf8(buffer->c_str()); }};
        },
        {-1}, /*keepsOutput=*/false);
    const SWalkCase intoString("narrow into a string", [] {
        auto text = std::make_shared<CLxStringW>();
        auto call = [text] {
            CLxStringW made;
            made.Format(u"<%hs>", kNarrow);
            if (made.GetLength() != int(sizeof kNarrow) + 1)
                return -3;
            *text = made;
            return 0;
        };
        return STrial{call, [text] { return LX_Utf16ToUtf8(text->GetString()); }};
    });
    for (const SWalkCase* c : {&intoBuffer, &intoString})
        ExpectCleanWalk(*c, 1000);
}

} // namespace
