// Runs one CLxBinPicBufAPI operation on run-length pictures: every picture
// argument is laid out as a one-bit picture, the operation runs on those,
// and the pictures it may write come back labelled into painted objects.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEBytes.h"
#include "gnr_picture/RLEPicBufAPI/LxRLELabelling.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"

namespace lx_rle
{

// Lays rec out as a cleared one-bit picture of width x height with rec's
// runs set (clipped). A picture of no size stays empty. False, with nothing
// laid out, when rec's objects do not fit its size.
bool LayOut(SLxBinPicBuf* bin, const SLxRLEPicBuf* rec, uint32_t width, uint32_t height);

// Writes bin back into rec in the painted or the non-painted form: 0, or
// the conversion's status, rec then as it was. A bin that was not laid out
// (see LaidOut) gives an empty record of rec's size. former, the record the
// painted result replaces with nothing between that can fail (rec itself,
// or null for none), lends its object area as LabelBinary says.
int WriteBack(SLxRLEPicBuf* rec, const SLxBinPicBuf* bin, bool painted, SLxRLEPicBuf* former);

// Whether LayOut gave bin the pixels of a picture of that size: false when
// their memory was refused.
inline bool LaidOut(const SLxBinPicBuf& bin, uint32_t width, uint32_t height)
{
    return bin.pData || width == 0 || height == 0;
}

// How one argument of the run-length call reaches the binary call.
template <class T> struct PassArg {
    T value;
    explicit PassArg(T v) : value(v) {}
    const SLxRLEPicBuf* record() const { return nullptr; }
    bool Prepare(uint32_t, uint32_t) { return true; }
    T get() const { return value; }
    int Make(bool) { return 0; }
    void Commit() {}
};

// A picture the operation may write: converted in, and written back painted
// into a record of its own, which replaces it once every written picture
// has been made. The last one made may take the object area of the record
// it replaces: no other can fail after it.
template <> struct PassArg<SLxRLEPicBuf*> {
    SLxRLEPicBuf* rec;
    ScopedBin bin;
    SLxRLEPicBuf made;
    explicit PassArg(SLxRLEPicBuf* r) : rec(r) { CLxRLEPicBufAPI::Init(&made, 0, true); }
    ~PassArg() { MakeEmptyPainted(&made, 0, 0); }
    PassArg(const PassArg&) = delete;
    PassArg& operator=(const PassArg&) = delete;
    const SLxRLEPicBuf* record() const { return rec; }
    bool Prepare(uint32_t w, uint32_t h)
    {
        if (rec)
            LayOut(&bin.rec, rec, w, h);
        return !rec || LaidOut(bin.rec, w, h);
    }
    SLxBinPicBuf* get() { return rec ? &bin.rec : nullptr; }
    int Make(bool last)
    {
        if (!rec)
            return 0;
        CLxRLEPicBufAPI::Init(&made, rec->uiCustomDataSize, true);
        made.uiWidth = rec->uiWidth;
        made.uiHeight = rec->uiHeight;
        return WriteBack(&made, &bin.rec, true, last ? rec : nullptr);
    }
    void Commit()
    {
        if (rec)
            std::swap(*rec, made);
    }
};

// A picture only read: converted in.
template <> struct PassArg<const SLxRLEPicBuf*> {
    const SLxRLEPicBuf* rec;
    ScopedBin bin;
    explicit PassArg(const SLxRLEPicBuf* r) : rec(r) {}
    const SLxRLEPicBuf* record() const { return rec; }
    bool Prepare(uint32_t w, uint32_t h)
    {
        if (rec)
            LayOut(&bin.rec, rec, w, h);
        return !rec || LaidOut(bin.rec, w, h);
    }
    const SLxBinPicBuf* get() const { return rec ? &bin.rec : nullptr; }
    int Make(bool) { return 0; }
    void Commit() {}
};

template <> struct PassArg<CLxRLEPicBufAPI::BinaryOp> {
    CLxRLEPicBufAPI::BinaryOp value;
    explicit PassArg(CLxRLEPicBufAPI::BinaryOp v) : value(v) {}
    const SLxRLEPicBuf* record() const { return nullptr; }
    bool Prepare(uint32_t, uint32_t) { return true; }
    CLxBinPicMemAPI::BinaryOp get() const { return CLxBinPicMemAPI::BinaryOp(value); }
    int Make(bool) { return 0; }
    void Commit() {}
};

// False when a picture could not be laid out for want of memory.
template <size_t Dest, size_t SizeFrom, class Tuple, size_t... I>
bool PrepareAll(Tuple& args, std::index_sequence<I...>)
{
    // Argument order is the conversion order: destination, source, work.
    auto prepare = [&](auto& arg, size_t index) {
        const SLxRLEPicBuf* own = arg.record();
        const SLxRLEPicBuf* sized = index == Dest ? std::get<SizeFrom>(args).record() : own;
        if (!sized)
            sized = own;
        return !sized || arg.Prepare(sized->uiWidth, sized->uiHeight);
    };
    return (prepare(std::get<I>(args), I) && ...);
}

// The position of the last picture the operation writes (the count of
// arguments when it writes none).
template <class... A> constexpr size_t LastWritten()
{
    size_t last = sizeof...(A), index = 0;
    ((last = std::is_same_v<A, SLxRLEPicBuf*> ? index : last, ++index), ...);
    return last;
}

// Makes the written pictures in argument order up to the first failure,
// whose status is returned.
template <size_t Last, class Tuple, size_t... I> int MakeAll(Tuple& args, std::index_sequence<I...>)
{
    int written = 0;
    ((written = written != 0 ? written : std::get<I>(args).Make(I == Last)), ...);
    return written;
}

// The pattern itself. A record whose objects do not fit its size gives -9
// before anything is laid out, a picture whose layout is refused memory -3.
// The destination (argument 0) is laid out in the size of argument
// SizeFrom, every other picture in its own size. After a success the
// written pictures come back painted, all of them or, when one cannot be
// made, none (that one's status is returned); a failing binary call's
// status is returned with nothing written. For a binary call that returns
// nothing the status is 0, -9 for records that do not fit, or -3 when a
// block is refused: a picture that cannot be written back was laid out, so
// only memory stopped it.
template <auto Op, size_t SizeFrom = 1, class... A> auto PassThrough(A... values)
{
    std::tuple<PassArg<A>...> args(values...);
    auto call = [&]() { return std::apply([](auto&... arg) { return Op(arg.get()...); }, args); };
    const bool fit =
        std::apply([](auto&... arg) { return (FitsPicture(arg.record()) && ...); }, args);
    using Status = std::conditional_t<std::is_void_v<decltype(call())>, int, decltype(call())>;
    if (!fit)
        return Status(-9);
    constexpr size_t kSizeFrom = sizeof...(A) > SizeFrom ? SizeFrom : 0;
    const bool laid = PrepareAll<0, kSizeFrom>(args, std::index_sequence_for<A...>());
    auto finish = [&]() {
        const int written = MakeAll<LastWritten<A...>()>(args, std::index_sequence_for<A...>());
        if (written == 0)
            std::apply([](auto&... arg) { (arg.Commit(), ...); }, args);
        return written;
    };
    if (!laid)
        return Status(-3);
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return Status(finish() == 0 ? 0 : -3);
    } else {
        Status status = call();
        if (status != 0)
            return status;
        return Status(finish());
    }
}

} // namespace lx_rle
