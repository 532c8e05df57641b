// The log is where users look for the reasons of a failure: opening and
// reading valid documents must leave no assertion report there, for every
// kind of document (QX2 and JPEG 2000, calibrated or not, spectral, RGB,
// deep and odd-sized ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gnr_vu2ziz/document_test_support.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxtest_vu2ziz;
using namespace lxtest_documents;

TEST(InputCleanLog, ValidDocumentsLeaveNoAssertionReport)
{
    LogSandbox log;
    bool calibratedJp2 = false;
    for (const SDocument& d : Documents()) {
        SCOPED_TRACE(d.name);
        Document doc = OpenFixture(d.name);
        ASSERT_TRUE(doc);
        const uint32_t count = std::min(doc->GetImageCount(), 12u);
        for (uint32_t seq = 0; seq < count; ++seq) {
            uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
            ASSERT_TRUE(doc->GetImageInfo(seq, &w, &wb, &h, &comps, &bits));
            std::vector<uint8_t> image(size_t(wb) * h);
            ASSERT_TRUE(doc->GetImage(seq, image.data()));
            double calibration = 0, aspect = 0, t = 0, x = 0, y = 0, z = 0;
            ASSERT_TRUE(doc->GetCalibration(seq, &calibration, &aspect));
            calibratedJp2 = calibratedJp2 || (d.jp2 && calibration > 0);
            ASSERT_TRUE(doc->GetTime(seq, &t));
            ASSERT_TRUE(doc->GetPosition(seq, &x, &y, &z));
        }
    }
    // The check needs a calibrated JPEG 2000 document among them.
    EXPECT_TRUE(calibratedJp2);
    // Reports of the class registry, which finds no modules beside the test
    // program, are true ones: only the others count.
    const std::string text = log.logText();
    size_t reports = 0;
    for (size_t at = text.find("Debug Assertion Failed"); at != std::string::npos;
         at = text.find("Debug Assertion Failed", at + 1)) {
        const size_t next = text.find("Debug Assertion Failed", at + 1);
        const std::string report = text.substr(at, next == std::string::npos ? next : next - at);
        reports += report.find("File : gnr_system\\rtti\\rtti") == std::string::npos;
    }
    EXPECT_EQ(reports, 0u) << text;
}
