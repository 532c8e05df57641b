// The intensity pass: sums over an object's pixels and the slots written
// from them.
#include "gnr_picture/LxPicMeasIntensity.h"

#include <cmath>

#include "gnr_picture/LxPicMeasSamples.h"

namespace lx_meas
{

namespace
{

// Sample standard deviation from a sum and a sum of squares.
double Deviation(double sum, double squares, uint64_t n)
{
    // With fewer than two pixels the n - 1 divisor is zero (or wraps around for n = 0), so no
    // spread is given.
    if (n < 2)
        return 0.0;
    // Samples 2 and 4 give sum 6 and squares 20: (20 - 36 / 2) / 1 = 2, so the deviation is about
    // 1.414.
    const double variance = (squares - sum * sum / double(n)) / double(n - 1);
    // Rounding can leave a flat object's variance a little below zero, which is read as no spread.
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// Without channel flags every component is an intensity and a density
// channel; a grey picture's one component is also its red, green and blue,
// a three-component picture's are blue, green and red in memory order.
uint32_t DefaultChannelFlags(uint32_t components, uint32_t c)
{
    // The flag bits are 0x1 red, 0x2 green, 0x4 blue, 0x8 intensity and 0x10 density, as the
    // constructor reads them: 0x1F sets all five.
    if (components == 1)
        return 0x1F;
    // Component 2 gets 0x18 | 0x1 = 0x19, so it is red, an intensity and a density channel.
    if (components == 3)
        return 0x18 | (c == 0 ? 0x4 : c == 1 ? 0x2 : 0x1);
    return 0x18;
}

} // namespace

IntensityPass::IntensityPass(const SLxPicBuf* pic, uint32_t mask, const uint32_t* channelFlags,
                             const double* density1, const double* density2, ILxPicMeas* measure1,
                             ILxPicMeas* measure2)
    : pic_(pic), mask_(mask), density1_(density1), density2_(density2), measure_{measure1, measure2}
{
    const bool measuring = measure1 || measure2;
    active_ = (mask & kPassBits) || measuring;
    // Area and centroid need no samples, so the sample size and channels are set up only when a
    // sample-reading bit or a measure is asked for.
    if (!pic || !((mask & kPixelBits) || measuring))
        return;
    bytes_ = SampleBytes(pic);
    // Without a known sample size or a buffer that holds its lines, AddRun keeps only area and
    // centroid, and Finish stops after the centroid.
    visit_ = bytes_ != 0 && HoldsLines(pic, bytes_);
    for (uint32_t c = 0; c < pic->uiComps; ++c) {
        const uint32_t f = channelFlags ? channelFlags[c] : DefaultChannelFlags(pic->uiComps, c);
        // When several components carry the same colour flag, the last one wins.
        if (f & 0x1)
            red_ = int32_t(c);
        if (f & 0x2)
            green_ = int32_t(c);
        if (f & 0x4)
            blue_ = int32_t(c);
        // At most 32 intensity and 32 density components are kept; further flagged ones are
        // ignored.
        if ((f & 0x8) && intensityCount_ < 32)
            intensity_[intensityCount_++] = c;
        if ((f & 0x10) && densityCount_ < 32)
            density_[densityCount_++] = c;
    }
    // Starts above any reachable sum: 8-bit with 3 components gives 768, while at most 3 × 255 =
    // 765 can be summed.
    least_ = (uint64_t(1) << pic->uiBpc) * pic->uiComps;
    histogramBins_ = uint64_t(1) << pic->uiBpc;
}

void IntensityPass::AddRun(uint32_t x, uint32_t y, uint32_t length)
{
    area_ += length;
    if (mask_ & 0x4) {
        // Adds x + (x + 1) + … + (x + length - 1); x = 3 and length 4 give (6 + 3) × 4 / 2 = 18.
        sumX_ += (2.0 * x + length - 1.0) * length / 2.0;
        sumY_ += double(y) * length;
    }
    // A run starting outside the picture still counts in area and centroid but adds no samples.
    if (!visit_ || y >= pic_->uiHeight || x >= pic_->uiWidth)
        return;
    // The 64-bit sum keeps x + length from wrapping; width 100, x 90 and length 20 give end 100,
    // so 10 samples.
    const uint32_t end = uint64_t(x) + length > pic_->uiWidth ? pic_->uiWidth : x + length;
    if (bytes_ == 1)
        Visit<uint8_t>(x, y, end - x);
    else
        Visit<uint16_t>(x, y, end - x);
}

template <typename T> void IntensityPass::Visit(uint32_t x, uint32_t y, uint32_t length)
{
    const uint32_t comps = pic_->uiComps;
    // Components are interleaved, so pixel x starts at sample x × comps.
    const T* p = Row<T>(pic_, y) + size_t(x) * comps;
    // Intensity (0x8), HSI (0x10) and colorimetry (0x200) all read the red, green and blue sums,
    // so any of them turns this block on.
    const bool grey = mask_ & 0x218;
    const bool hsi = mask_ & 0x10;
    const bool density = (mask_ & 0x20) && densityCount_ != 0;
    for (uint32_t i = 0; i < length; ++i, p += comps) {
        ++visited_;
        // A colour with no flagged component reads as 0.
        const T r = red_ >= 0 ? p[red_] : 0;
        const T g = green_ >= 0 ? p[green_] : 0;
        const T b = blue_ >= 0 ? p[blue_] : 0;
        if (grey) {
            sumRed_ += r, sumGreen_ += g, sumBlue_ += b;
            // s is the sum over intensity components, not their mean; Finish divides by their
            // count.
            uint64_t s = 0;
            for (uint32_t k = 0; k < intensityCount_; ++k)
                s += p[intensity_[k]];
            sum_ += double(s);
            sumSquares_ += double(s) * double(s);
            least_ = s < least_ ? s : least_;
            greatest_ = s > greatest_ ? s : greatest_;
            if (histogram_ && intensityCount_) {
                // Samples above the significant bits stay in the last bin.
                const uint64_t bin = s / intensityCount_;
                ++histogram_[bin < histogramBins_ ? bin : histogramBins_ - 1];
            }
        }
        if (hsi) {
            const T bgr[3] = {b, g, r};
            T intensity, saturation, hue;
            if (sizeof(T) == 1)
                CLxPicMemAPI::ConvertRGB8toHSI8(
                    reinterpret_cast<uint8_t*>(&intensity), reinterpret_cast<uint8_t*>(&saturation),
                    reinterpret_cast<uint8_t*>(&hue), reinterpret_cast<const uint8_t*>(bgr), 1);
            else
                CLxPicMemAPI::ConvertRGB16toHSI16(reinterpret_cast<uint16_t*>(&intensity),
                                                  reinterpret_cast<uint16_t*>(&saturation),
                                                  reinterpret_cast<uint16_t*>(&hue),
                                                  reinterpret_cast<const uint16_t*>(bgr), 1);
            sumSaturation_ += saturation;
            sumHue_ += hue;
            sumHueSquares_ += double(hue) * hue;
        }
        if (density) {
            double d1 = 0, d2 = 0;
            for (uint32_t k = 0; k < densityCount_; ++k) {
                // A pixel's densities are averaged over its density components before the sums
                // take them.
                const T v = p[density_[k]];
                d2 += CLxPicMeasAPI::GetDensity(density2_, v, pic_->uiBpc);
                d1 += CLxPicMeasAPI::GetDensity(density1_, v, pic_->uiBpc);
            }
            d1 /= densityCount_;
            d2 /= densityCount_;
            sumDensity1_ += d1, sumDensity1Squares_ += d1 * d1;
            sumDensity2_ += d2, sumDensity2Squares_ += d2 * d2;
        }
        for (int m = 0; m < 2; ++m)
            if (measure_[m])
                sumMeasure_[m] += measure_[m]->Measure(p, pic_->uiBpc, comps, 0);
    }
}

void IntensityPass::Finish(double* row, double cal) const
{
    // Slots 16 and 17 hold the centroid in pixels; slots 14 and 15 hold it scaled by cal.
    if ((mask_ & 0x4) && area_) {
        row[16] = sumX_ / double(area_);
        row[17] = sumY_ / double(area_);
        row[14] = row[16] * cal;
        row[15] = row[17] * cal;
    }
    if (!visit_)
        return;
    const uint64_t n = visited_;
    // With no visited pixel, the per-pixel means come out 0 instead of dividing by zero.
    const double perPixel = n ? 1.0 / double(n) : 0.0;
    if ((mask_ & 0x8) && intensityCount_) {
        const double k = intensityCount_;
        // Slot 25 is the mean per pixel and component; slot 26 is the object's total divided by
        // the component count.
        row[25] = sum_ / k * perPixel;
        row[26] = sum_ / k;
        row[27] = Deviation(sum_, sumSquares_, n) / k;
        row[29] = sumRed_ * perPixel;
        row[30] = sumGreen_ * perPixel;
        row[31] = sumBlue_ * perPixel;
        row[46] = sumRed_;
        row[47] = sumGreen_;
        row[48] = sumBlue_;
        // With no pixel visited, least_ still holds its start value above any real sum, so 0 is
        // reported instead.
        row[49] = n ? double(least_) / k : 0.0;
        row[50] = double(greatest_) / k;
    }
    if (mask_ & 0x10) {
        row[32] = sumHue_ * perPixel;
        row[33] = Deviation(sumHue_, sumHueSquares_, n);
        row[34] = sumSaturation_ * perPixel;
    }
    if ((mask_ & 0x20) && densityCount_) {
        // A variance this small is rounding noise of a flat object.
        auto deviation = [n](double sum, double squares) {
            // Only called when n ≥ 2, so n - 1 is never zero here.
            const double variance = (squares - sum * sum / double(n)) / double(n - 1);
            return variance < 0.0001 ? 0.0 : std::sqrt(variance);
        };
        if (density1_) {
            row[37] = sumDensity1_ * perPixel;
            row[38] = sumDensity1_;
            if (n >= 2)
                row[39] = deviation(sumDensity1_, sumDensity1Squares_);
        }
        if (density2_) {
            row[28] = sumDensity2_;
            row[40] = sumDensity2_ * perPixel;
            if (n >= 2)
                row[41] = deviation(sumDensity2_, sumDensity2Squares_);
        }
    }
    for (int m = 0; m < 2; ++m)
        if (measure_[m] && n)
            row[79 + m] = sumMeasure_[m] * perPixel;
    if ((mask_ & 0x200) && n) {
        // The colorimetry works on the 8-bit scale.
        const double scale = pic_->uiBpc > 8 ? 255.0 / double((1u << pic_->uiBpc) - 1) : 1.0;
        SLxColorimetryData c;
        // Slots 63 to 72 are written only when the colorimetry call succeeds; otherwise they keep
        // what they held.
        if (CLxPicMeasAPI::Measure_Colorimetry(sumRed_ * perPixel * scale,
                                               sumGreen_ * perPixel * scale,
                                               sumBlue_ * perPixel * scale, &c)) {
            const double values[10] = {c.Y, c.x, c.y, c.u,      c.v,
                                       c.L, c.a, c.b, c.purity, c.wavelength};
            for (int i = 0; i < 10; ++i)
                row[63 + i] = values[i];
        }
    }
}

} // namespace lx_meas
